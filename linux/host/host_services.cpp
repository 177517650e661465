/*
 * Builds the two tables of function pointers through which plugins call the host, and hands out
 * one shared structure pointing at both. Each table starts out filled with functions that abort,
 * then the entries the host implements are written over them. An entry nobody fills in therefore
 * still holds a valid function that names itself.
 */
#include "linux/host/host_services.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "linux/host/error_texts.h"
#include "linux/host/script_services.h"

namespace host {
namespace {

constexpr const char* kTableNames[] = {"GeneralServices", "ScriptServices"};
enum Table { kGeneral = 0, kScript = 1 };

// One function per entry the host leaves out, so that a plugin calling one
// is stopped at once with the entry named, never left to run on garbage.
template <int TableIndex, int Entry>
[[noreturn]] void Unprovided() {
  // Table and entry are template arguments because a bare function pointer carries no data to tell
  // them from.
  std::fprintf(stderr, "kestovar: plugin called %s entry %d, which this host does not provide\n",
               kTableNames[TableIndex], Entry);
  std::abort();
}

template <int TableIndex, int... Entries>
constexpr std::array<HostFunction, sizeof...(Entries)> UnprovidedTable(
    std::integer_sequence<int, Entries...>) {
  return {{&Unprovided<TableIndex, Entries>...}};
}

// The caller names F, so the compiler checks the function against the entry's type before the cast
// drops it.
template <typename F>
HostFunction AsHostFunction(F function) {
  return reinterpret_cast<HostFunction>(function);
}

std::array<HostFunction, kGeneralServicesSize> MakeGeneralServices() {
  auto table = UnprovidedTable<kGeneral>(std::make_integer_sequence<int, kGeneralServicesSize>());
  table[GENERAL_REGISTER_ERROR_TEXT] =
      AsHostFunction<RegisterErrorTextFunction>(&RegisterErrorText);
  return table;
}

std::array<HostFunction, kScriptServicesSize> MakeScriptServices() {
  auto table = UnprovidedTable<kScript>(std::make_integer_sequence<int, kScriptServicesSize>());
  table[SCRIPT_PUSH_NUMBER] = AsHostFunction<PushNumberFunction>(&PushNumber);
  table[SCRIPT_GET_STRING_ARGUMENT] = AsHostFunction<GetStringArgumentFunction>(&GetStringArgument);
  table[SCRIPT_GET_NUMBER_ARGUMENT] = AsHostFunction<GetNumberArgumentFunction>(&GetNumberArgument);
  return table;
}

}  // namespace

const HostServices* Services() {
  // Static, because the structure below keeps only pointers into these arrays; both must be built
  // before it.
  static const std::array<HostFunction, kGeneralServicesSize> general = MakeGeneralServices();
  static const std::array<HostFunction, kScriptServicesSize> script = MakeScriptServices();
  static const HostServices services = {{}, general.data(), {}, script.data()};
  return &services;
}

}  // namespace host
