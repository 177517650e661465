/*
 * Keeps a stack of job names per thread, linked through the scopes themselves, so scopes must end
 * in the reverse order of their making.
 */
#include "linux/devices/job_name.h"

namespace devices {
namespace {

thread_local const JobNameScope* innermost = nullptr;

}  // namespace

JobNameScope::JobNameScope(std::string_view name) noexcept
    : name_(name.empty() ? CurrentJobName() : name), outer_(innermost) {
  innermost = this;
}

JobNameScope::~JobNameScope() {
  innermost = outer_;
}

std::string_view CurrentJobName() noexcept {
  return innermost != nullptr ? innermost->name_ : kDefaultJobName;
}

}  // namespace devices
