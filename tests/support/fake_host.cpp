/*
 * Builds the two service tables and routes the filled entries to whichever FakeHost is current.
 * Constructing a host points its services at tables shared by all hosts and makes it current;
 * destroying it brings back the one before. An entry carries no host of its own, so it looks up
 * the current one, records the call there and then answers from what the test set.
 */
#include "tests/support/fake_host.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/support/event_sequence.h"

namespace test_support {
namespace {

FakeHost* current_host = nullptr;

// Enough entries for every one a plugin may call, and more.
constexpr int kTableEntries = 64;

// One function is instantiated per table and slot, so the message can name the slot although the
// call itself carries no such information.
template <int Table, int Entry>
void UnexpectedEntry() {
  std::fprintf(stderr, "FakeHost: unexpected call of %s entry %d\n",
               Table == 0 ? "GeneralServices" : "ScriptServices", Entry);
  std::abort();
}

template <int Table, int... Entries>
constexpr std::array<HostFunction, kTableEntries> UnexpectedTable(
    std::integer_sequence<int, Entries...>) {
  return {&UnexpectedEntry<Table, Entries>...};
}

// Erases the signature so that unlike functions fit one table; a caller must cast the entry back
// to its real type before calling it.
template <typename F>
HostFunction AsHostFunction(F function) {
  return reinterpret_cast<HostFunction>(function);
}

}  // namespace

struct FakeHostCalls {
  static FakeHost& Current() noexcept {
    if (current_host == nullptr) {
      std::fprintf(stderr, "FakeHost: host service call without a current host\n");
      std::abort();
    }
    return *current_host;
  }

  static LONG RegisterErrorText(CONST_STRPTR text) noexcept {
    FakeHost& host = Current();
    // A null text is stored as "(null)" because a std::string cannot be built from null. The hook
    // still gets the original pointer, and runs after the text is recorded.
    host.registrations_.push_back(text == nullptr ? "(null)" : text);
    if (host.on_register_) host.on_register_(text);
    return host.registration_code_;
  }

  static void PushNumber(ScriptState* state, double value) noexcept {
    FakeHost& host = Current();
    ScriptCall call;
    call.entry = SCRIPT_PUSH_NUMBER;
    call.pushed = value;
    call.state_matched = state == host.State();
    call.sequence = NextSequence();
    host.script_calls_.push_back(call);
  }

  // Script indexes start at 1: with two arguments, 1 and 2 reach elements 0 and 1, while 0 and 3
  // give null. The lower bound is tested first, so a negative index never reaches the cast to
  // size_t.
  static const ScriptArgument* Argument(FakeHost& host, LONG index, ScriptArgument::Kind kind) {
    if (index < 1 || size_t(index) > host.arguments_.size()) return nullptr;
    const ScriptArgument& argument = host.arguments_[size_t(index) - 1];
    return argument.kind == kind ? &argument : nullptr;
  }

  static CONST_STRPTR GetStringArgument(ScriptState* state, LONG index, ULONG* length) noexcept {
    FakeHost& host = Current();
    ScriptCall call;
    call.entry = SCRIPT_GET_STRING_ARGUMENT;
    call.index = index;
    call.length_null = length == nullptr;
    call.state_matched = state == host.State();
    call.sequence = NextSequence();
    host.script_calls_.push_back(call);
    // Cleared before the lookup, so a failed fetch leaves 0 instead of the caller's old value.
    if (length != nullptr) *length = 0;
    const ScriptArgument* argument = Argument(host, index, ScriptArgument::Kind::kString);
    if (argument == nullptr) return nullptr;
    if (length != nullptr) *length = argument->length;
    // The pointer is into the host's own argument list or the test's block, so it lasts only until
    // the arguments are replaced or their owner goes.
    return argument->external != nullptr ? argument->external : argument->bytes.c_str();
  }

  static double GetNumberArgument(ScriptState* state, LONG index) noexcept {
    FakeHost& host = Current();
    ScriptCall call;
    call.entry = SCRIPT_GET_NUMBER_ARGUMENT;
    call.index = index;
    call.state_matched = state == host.State();
    call.sequence = NextSequence();
    host.script_calls_.push_back(call);
    const ScriptArgument* argument = Argument(host, index, ScriptArgument::Kind::kNumber);
    return argument == nullptr ? 0.0 : argument->number;
  }
};

namespace {

std::array<HostFunction, kTableEntries> MakeGeneralServices() {
  // Every slot starts as an aborting entry; only the supported ones are then overwritten.
  auto table = UnexpectedTable<0>(std::make_integer_sequence<int, kTableEntries>());
  table[GENERAL_REGISTER_ERROR_TEXT] = AsHostFunction(&FakeHostCalls::RegisterErrorText);
  return table;
}

std::array<HostFunction, kTableEntries> MakeScriptServices() {
  auto table = UnexpectedTable<1>(std::make_integer_sequence<int, kTableEntries>());
  table[SCRIPT_PUSH_NUMBER] = AsHostFunction(&FakeHostCalls::PushNumber);
  table[SCRIPT_GET_STRING_ARGUMENT] = AsHostFunction(&FakeHostCalls::GetStringArgument);
  table[SCRIPT_GET_NUMBER_ARGUMENT] = AsHostFunction(&FakeHostCalls::GetNumberArgument);
  return table;
}

const std::array<HostFunction, kTableEntries>& GeneralServices() {
  // Built on first use and kept for the rest of the process, since each host holds just a raw
  // pointer to the entries.
  static const auto table = MakeGeneralServices();
  return table;
}

const std::array<HostFunction, kTableEntries>& ScriptServices() {
  static const auto table = MakeScriptServices();
  return table;
}

}  // namespace

ScriptArgument ScriptArgument::String(std::string bytes) {
  ScriptArgument argument;
  argument.kind = Kind::kString;
  // The size must be read before the move below empties the string.
  argument.length = static_cast<ULONG>(bytes.size());
  argument.bytes = std::move(bytes);
  return argument;
}

ScriptArgument ScriptArgument::External(const void* bytes, ULONG length) {
  ScriptArgument argument;
  argument.kind = Kind::kString;
  argument.external = static_cast<const char*>(bytes);
  argument.length = length;
  return argument;
}

ScriptArgument ScriptArgument::Number(double value) {
  ScriptArgument argument;
  argument.kind = Kind::kNumber;
  argument.number = value;
  return argument;
}

std::string ScriptCall::Text() const {
  switch (entry) {
    case SCRIPT_PUSH_NUMBER: {
      char text[48];
      // %g keeps six significant digits, so 0.1234567 reads as 0.123457; Pushed() gives the exact
      // value.
      std::snprintf(text, sizeof text, "PushNumber(%g)", pushed);
      return text;
    }
    case SCRIPT_GET_STRING_ARGUMENT:
      return "GetStringArgument(" + std::to_string(index) + (length_null ? ", null)" : ", length)");
    case SCRIPT_GET_NUMBER_ARGUMENT:
      return "GetNumberArgument(" + std::to_string(index) + ")";
    default:
      return "entry " + std::to_string(entry);
  }
}

FakeHost::FakeHost() : previous_(current_host) {
  services_.GeneralServices = GeneralServices().data();
  services_.ScriptServices = ScriptServices().data();
  current_host = this;
}

// Hosts must be destroyed in reverse order of construction, since previous_ is a plain pointer to
// a host that has to be still alive.
FakeHost::~FakeHost() {
  current_host = previous_;
}

std::vector<std::string> FakeHost::ScriptCallTexts() const {
  std::vector<std::string> texts;
  for (const ScriptCall& call : script_calls_) texts.push_back(call.Text());
  return texts;
}

std::vector<double> FakeHost::Pushed() const {
  std::vector<double> values;
  for (const ScriptCall& call : script_calls_) {
    if (call.entry == SCRIPT_PUSH_NUMBER) values.push_back(call.pushed);
  }
  return values;
}

}  // namespace test_support
