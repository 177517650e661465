/*
 * Keeps the texts in one process-wide list and gives out a text's position plus 1000 as its code,
 * so a lookup is a subtraction and a range check. One mutex guards both.
 */
#include "linux/host/error_texts.h"

#include <deque>
#include <mutex>
#include <string>

namespace host {
namespace {

constexpr LONG kFirstCode = 1000;

// Built on first use, so even a static initialiser elsewhere may register.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// A deque: its elements never move, so the texts' pointers stay valid.
std::deque<std::string>& Texts() {
  static std::deque<std::string> texts;
  return texts;
}

}  // namespace

LONG RegisterErrorText(CONST_STRPTR text) noexcept {
  try {
    std::lock_guard<std::mutex> hold(Lock());
    std::deque<std::string>& texts = Texts();
    if (texts.size() >= static_cast<size_t>(INT32_MAX - kFirstCode)) return 0;
    texts.emplace_back(text != nullptr ? text : "");
    // The third text gets 1002; the failure value 0 lies below the first code.
    return kFirstCode + static_cast<LONG>(texts.size() - 1);
  } catch (...) {
    return 0;
  }
}

const char* ErrorTextFor(LONG code) noexcept {
  std::lock_guard<std::mutex> hold(Lock());
  const std::deque<std::string>& texts = Texts();
  if (code < kFirstCode || static_cast<size_t>(code - kFirstCode) >= texts.size()) return nullptr;
  return texts[static_cast<size_t>(code - kFirstCode)].c_str();
}

}  // namespace host
