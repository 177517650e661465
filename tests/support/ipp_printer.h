// A network printer for tests: CUPS's IPP Everywhere printer (ippeveprinter)
// on localhost, which keeps each document it prints as SPOOL/ID-NAME.EXT.
// ippeveprinter wants a D-Bus system bus even with DNS-SD off; it gets a
// private dbus-daemon of its own (DBUS_SYSTEM_BUS_ADDRESS), so nothing
// leaves loopback. Both are stopped when the object goes. They are the only
// programs of the tests that must keep running past the call that starts
// them, so they are started here rather than through RunProgram.
#ifndef TESTS_SUPPORT_IPP_PRINTER_H
#define TESTS_SUPPORT_IPP_PRINTER_H

#include <cups/cups.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/peer_process.h"
#include "tests/support/print_server.h"

namespace print_peers {

class IppPrinter {
 public:
  IppPrinter() = default;
  IppPrinter(const IppPrinter&) = delete;
  IppPrinter& operator=(const IppPrinter&) = delete;
  ~IppPrinter() { Remove(); }

  // "" when it answers, else why not (naming the Debian package of a tool
  // that is not installed). `formats` is what it takes, e.g.
  // "application/pdf" or "image/pwg-raster". Printing a job takes it
  // `print_seconds` (by itself ippeveprinter takes 5 to 15 s at random); it
  // answers "busy" to new jobs meanwhile. `attributes`, when given, are the
  // lines of an ippeveprinter attributes file ("ATTR keyword sides-supported
  // one-sided"): the printer lists them, and of its own only what every
  // printer lists, not media, copies, sides and the like.
  std::string Start(const std::string& formats, int print_seconds = 0,
                    const std::vector<std::string>& attributes = {}) {
    static const char* const kTools[][2] = {{"ippeveprinter", "cups-ipp-utils"},
                                            {"dbus-daemon", "dbus-daemon, which dbus brings"},
                                            {"setpriv", "util-linux"}};
    for (const auto& tool : kTools) {
      if (test_support::FindTool(tool[0]).empty()) {
        return std::string(tool[0]) + " is not installed (Debian package " + tool[1] +
               "; scripts/setup installs it)";
      }
    }
    owned_.emplace(OpenTempFolder());
    folder_ = owned_->Path();
    fs::create_directories(folder_ / "spool");
    const fs::path command = folder_ / "print-command";
    std::ofstream(command) << "#!/bin/sh\nsleep " << print_seconds << "\n";
    fs::permissions(command, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    std::string error = StartBus();
    if (!error.empty()) return error;
    // With an attributes file the formats and the model come from it.
    std::vector<std::string> described{"-f", formats, "-m", "Test Printer"};
    if (!attributes.empty()) {
      const fs::path file = folder_ / "attributes.conf";
      std::ofstream conf(file);
      conf << "ATTR mimeMediaType document-format-supported " << formats << "\n";
      for (const std::string& line : attributes) conf << line << "\n";
      described = {"-a", file.string()};
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = 20000 + static_cast<int>(std::random_device()() % 12768);
      std::vector<std::string> argv{"ippeveprinter",
                                    "-n",
                                    "localhost",
                                    "-p",
                                    std::to_string(port_),
                                    "-r",
                                    "off",
                                    "-k",
                                    "-d",
                                    (folder_ / "spool").string(),
                                    "-c",
                                    command.string()};
      argv.insert(argv.end(), described.begin(), described.end());
      argv.push_back("kestovar-test");
      pid_ = SpawnPeer(argv, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder_ / "bus").string()},
                       folder_ / "printer.log");
      if (pid_ > 0 && WaitUntilAnswering()) return {};
      StopPeer(pid_);
    }
    return "ippeveprinter did not start: " + ReadFile(folder_ / "printer.log");
  }

  void Stop() {
    StopPeer(pid_);
    StopPeer(bus_pid_);
  }

  void Remove() {
    Stop();
    owned_.reset();
    folder_.clear();
  }

  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  std::string uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print"; }

  // Every job the printer knows, ended ones too; nothing when it does not
  // answer within a few seconds.
  std::optional<std::vector<Job>> Jobs() const {
    http_t* http = httpConnect2("localhost", port_, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 3000, nullptr);
    if (http == nullptr) return std::nullopt;
    httpSetTimeout(http, 3.0, nullptr, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri().c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const kWanted[] = {"job-id", "job-name", "job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                  kWanted);
    ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
    const bool answered = response != nullptr && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    std::vector<Job> jobs;
    Job job;
    for (ipp_attribute_t* a = ippFirstAttribute(response); answered && a != nullptr;
         a = ippNextAttribute(response)) {
      const char* name = ippGetName(a);
      if (name == nullptr) {  // the end of one job's group
        if (job.id > 0) jobs.push_back(job);
        job = Job{};
      } else if (std::string(name) == "job-id") {
        job.id = ippGetInteger(a, 0);
      } else if (std::string(name) == "job-name") {
        job.title = ippGetString(a, 0, nullptr);
      } else if (std::string(name) == "job-state") {
        job.state = static_cast<ipp_jstate_t>(ippGetInteger(a, 0));
      }
    }
    if (job.id > 0) jobs.push_back(job);
    ippDelete(response);
    httpClose(http);
    if (!answered) return std::nullopt;
    return jobs;
  }

  // What the printer keeps of job `id` (JobAttributesAt).
  std::optional<std::map<std::string, std::string>> JobAttributes(int id) const {
    return JobAttributesAt("localhost", port_, uri(), "/ipp/print", id);
  }

  // Every job once none is pending, held or printing any more, waiting at
  // most kJobBound; nothing when that does not come in time.
  std::optional<std::vector<Job>> Settled() const {
    const auto deadline = Clock::now() + kJobBound;
    while (Clock::now() < deadline) {
      if (const auto jobs = Jobs()) {
        bool settled = true;
        for (const Job& job : *jobs) settled = settled && job.state > IPP_JSTATE_STOPPED;
        if (settled) return jobs;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  // The document the printer kept for job `id`, or an empty path.
  fs::path Kept(int id) const {
    const std::string head = std::to_string(id) + "-";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder_ / "spool", ignored)) {
      // ID-NAME.prn beside it is what the print command wrote.
      if (entry.path().filename().string().rfind(head, 0) == 0 &&
          entry.path().extension() != ".prn") {
        return entry.path();
      }
    }
    return {};
  }

 private:
  std::string StartBus() {
    const fs::path config = folder_ / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path="
        << (folder_ / "bus").string()
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/></policy>"
           "</busconfig>\n";
    bus_pid_ = SpawnPeer({"dbus-daemon", "--config-file=" + config.string(), "--nofork"}, {},
                         folder_ / "bus.log");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && bus_pid_ > 0 && !fs::exists(folder_ / "bus")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (bus_pid_ > 0 && fs::exists(folder_ / "bus")) return {};
    return "dbus-daemon did not start: " + ReadFile(folder_ / "bus.log");
  }

  bool WaitUntilAnswering() const {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) return false;  // it gave up (port taken)
      if (Jobs()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::optional<TempFolder> owned_;
  fs::path folder_;  // owned_'s path
  pid_t pid_ = -1;
  pid_t bus_pid_ = -1;
  int port_ = 0;
};

}  // namespace print_peers

#endif
