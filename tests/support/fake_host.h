// The host's service tables as a plugin sees them, answered by the test:
// GeneralServices entry 1 records each error text registered and answers a
// chosen code; ScriptServices entries 21, 45 and 47 record each call and
// answer from the test's list of script arguments. Every other entry aborts
// with a message naming it. Like the recorders, the entries reach the
// current FakeHost: the most recently made one still alive.
#ifndef TESTS_SUPPORT_FAKE_HOST_H
#define TESTS_SUPPORT_FAKE_HOST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace test_support {

// One script argument: a string of explicit length or a number.
struct ScriptArgument {
  enum class Kind { kString, kNumber } kind = Kind::kNumber;
  std::string bytes;               // a string's bytes, kept by the argument
  const char* external = nullptr;  // or bytes kept by the test
  ULONG length = 0;                // a string's length in bytes
  double number = 0;

  static ScriptArgument String(std::string bytes);
  // Bytes the test keeps alive (e.g. an exact-size malloc block).
  static ScriptArgument External(const void* bytes, ULONG length);
  static ScriptArgument Number(double value);
};

// One call of a script service.
struct ScriptCall {
  int entry = 0;               // 21, 45 or 47
  LONG index = 0;              // the argument asked for (45, 47)
  bool length_null = false;    // 45: whether the length pointer was null
  double pushed = 0;           // 21: the value
  bool state_matched = false;  // whether the handler passed the script's state
  uint64_t sequence = 0;

  // "GetStringArgument(1, length)", "GetStringArgument(4, null)",
  // "GetNumberArgument(2)", "PushNumber(1)".
  std::string Text() const;
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  const HostServices* Services() const { return &services_; }
  // The state a handler gets from the host, to pass back in each call.
  ScriptState* State() { return reinterpret_cast<ScriptState*>(&state_token_); }

  // RegisterErrorText answers `code`, after calling `check` (if set) with the
  // text, so that a test can look at the world at that moment.
  void SetRegistrationCode(LONG code) { registration_code_ = code; }
  void OnRegister(std::function<void(CONST_STRPTR)> check) { on_register_ = std::move(check); }
  const std::vector<std::string>& Registrations() const { return registrations_; }

  // Arguments 1, 2, ... of the script's call. A fetch past the end or of the
  // wrong kind is recorded and answers null or 0.
  void SetArguments(std::vector<ScriptArgument> arguments) { arguments_ = std::move(arguments); }
  const std::vector<ScriptCall>& ScriptCalls() const { return script_calls_; }
  std::vector<std::string> ScriptCallTexts() const;
  std::vector<double> Pushed() const;
  // Every call of either table, counted.
  size_t CallCount() const { return registrations_.size() + script_calls_.size(); }

 private:
  friend struct FakeHostCalls;

  HostServices services_{};
  FakeHost* previous_;
  int state_token_ = 0;
  LONG registration_code_ = 0;
  std::function<void(CONST_STRPTR)> on_register_;
  std::vector<std::string> registrations_;
  std::vector<ScriptArgument> arguments_;
  std::vector<ScriptCall> script_calls_;
};

}  // namespace test_support

#endif
