#include "linux/devices/job_name.h"

#include <mutex>
#include <utility>

namespace devices {
namespace {

constexpr const char* kDefaultJobName = "kestovar";

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::string& Name() {
  static std::string name = kDefaultJobName;
  return name;
}

}  // namespace

void SetJobName(std::string name) {
  if (name.empty()) name = kDefaultJobName;
  std::lock_guard<std::mutex> hold(Lock());
  Name() = std::move(name);
}

std::string JobName() {
  std::lock_guard<std::mutex> hold(Lock());
  return Name();
}

}  // namespace devices
