// The name a print job carries on print servers and printers (its
// job-name and its document's document-name: what lpstat, a queue's web
// page and a printer's panel show).
//
// Devices are reached through exec, from inside a plugin's command, so the
// name cannot come as an argument: whoever runs the command names the jobs
// it makes by holding a JobNameScope around the call. A device that makes
// jobs (printer.device) names each one, when its document is written, after
// the innermost scope alive on the writing thread, and kDefaultJobName
// outside any. The kestovar host holds one around every command call, with
// the name the script chose (job.Name) or the script's file name.
#ifndef LINUX_DEVICES_JOB_NAME_H
#define LINUX_DEVICES_JOB_NAME_H

#include <string_view>

namespace devices {

inline constexpr char kDefaultJobName[] = "kestovar";

class JobNameScope;

// The name of the jobs made now on this thread (see above).
std::string_view CurrentJobName() noexcept;

class JobNameScope {
 public:
  // `name` must outlive the scope; an empty name counts as none (the
  // scope outside it, or the default, goes on).
  explicit JobNameScope(std::string_view name) noexcept;
  ~JobNameScope();
  JobNameScope(const JobNameScope&) = delete;
  JobNameScope& operator=(const JobNameScope&) = delete;

 private:
  friend std::string_view CurrentJobName() noexcept;

  std::string_view name_;
  const JobNameScope* outer_;
};

}  // namespace devices

#endif
