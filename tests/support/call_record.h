// A recorded call of a platform function: its name, its arguments as text
// and its result as text, in the process's order of events.
#ifndef TESTS_SUPPORT_CALL_RECORD_H
#define TESTS_SUPPORT_CALL_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct CallRecord {
  std::string function;           // e.g. "OpenDevice"
  std::vector<std::string> args;  // e.g. {"capture.device", "0", "R1", "0"}
  std::string result;             // e.g. "0", "P1", "null"; empty for none
  uint64_t sequence = 0;          // from NextSequence()

  // "OpenDevice(capture.device, 0, R1, 0)"
  std::string Text() const;
};

// The texts of `calls`, or of those of one function when `function` is given.
std::vector<std::string> CallTexts(const std::vector<CallRecord>& calls,
                                   const std::string& function = "");

// The function names of `calls`, in order.
std::vector<std::string> CallFunctions(const std::vector<CallRecord>& calls);

// The `nth` (0 = first) call of `function`, or null.
const CallRecord* FindCall(const std::vector<CallRecord>& calls, const std::string& function,
                           size_t nth = 0);
// The answer would point into a temporary: keep the calls in a variable.
const CallRecord* FindCall(std::vector<CallRecord>&& calls, const std::string& function,
                           size_t nth = 0) = delete;

// How many calls of `function` there are.
size_t CountCalls(const std::vector<CallRecord>& calls, const std::string& function);

}  // namespace test_support

#endif
