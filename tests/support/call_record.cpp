/*
 * Renders recorded calls as text and picks them out of a list by exact function name. Results keep
 * the order of the list; the sequence numbers are not looked at.
 */
#include "tests/support/call_record.h"

namespace test_support {

std::string CallRecord::Text() const {
  std::string text = function + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i != 0) text += ", ";
    text += args[i];
  }
  return text + ")";
}

std::vector<std::string> CallTexts(const std::vector<CallRecord>& calls,
                                   const std::string& function) {
  std::vector<std::string> texts;
  for (const CallRecord& call : calls) {
    if (function.empty() || call.function == function) texts.push_back(call.Text());
  }
  return texts;
}

std::vector<std::string> CallFunctions(const std::vector<CallRecord>& calls) {
  std::vector<std::string> names;
  for (const CallRecord& call : calls) names.push_back(call.function);
  return names;
}

const CallRecord* FindCall(const std::vector<CallRecord>& calls, const std::string& function,
                           size_t nth) {
  for (const CallRecord& call : calls) {
    if (call.function != function) continue;
    // `nth` counts down over matching calls alone: with 1, the first match lowers it to 0 and the
    // second is returned. The pointer leads into `calls`, so it must not be used after that vector
    // reallocates or dies.
    if (nth == 0) return &call;
    --nth;
  }
  return nullptr;
}

size_t CountCalls(const std::vector<CallRecord>& calls, const std::string& function) {
  size_t count = 0;
  for (const CallRecord& call : calls) count += call.function == function ? 1 : 0;
  return count;
}

}  // namespace test_support
