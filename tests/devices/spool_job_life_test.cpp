// What a unit folder holds across the life of its jobs: a process killed
// while it stores a document leaves nothing behind, and a number once given
// is never given again, whatever is taken out of the folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "linux/devices/spool_device.h"
#include "tests/devices/device_request.h"
#include "tests/devices/spool_fixture.h"

namespace {

const std::string kPdf = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n";

std::string LargeDocument() {
  std::string document = "%PDF-1.4\n";
  for (int i = 0; document.size() < 3 * 1024 * 1024; ++i) {
    document += std::to_string(i) + " 0 obj\n";
  }
  return document;
}

// In a child process: stores `document` through a spool.device whose writes
// end the process with `signal` once `kill_after` bytes are written (the
// whole document: just before the data is made durable and named).
void StoreAndDie(const std::string& document, int signal, size_t kill_after) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    size_t written = 0;
    devices::SpoolDevice device([&](int fd, const void* data, size_t length) -> ssize_t {
      const size_t room = kill_after - written;
      const ssize_t result = ::write(fd, data, length < room ? length : room);
      if (result > 0) written += static_cast<size_t>(result);
      if (written >= kill_after) raise(signal);
      return result;
    });
    exec_layer::AddDevice(&device);
    PrintOnce("spool.device", 0, document);
    _exit(0);  // the signal did not end it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), signal);
}

TEST_F(SpoolTest, AProcessKilledWhileStoringLeavesNothing) {
  const std::string document = LargeDocument();
  const struct {
    const char* name;
    int signal;
    size_t kill_after;
  } cases[] = {
      {"SIGKILL at the first bytes", SIGKILL, 1},
      {"SIGKILL half-way", SIGKILL, document.size() / 2},
      {"SIGKILL with all written", SIGKILL, document.size()},
      {"SIGTERM half-way", SIGTERM, document.size() / 2},
      {"SIGINT with all written", SIGINT, document.size()},
  };
  ASSERT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    StoreAndDie(document, row.signal, row.kill_after);
    EXPECT_EQ(Listing(Unit()), std::vector<std::string>{"job-000001.pdf"});
  }
  ASSERT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
  const std::vector<std::string> after = Listing(Unit());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], "job-000001.pdf");
  EXPECT_EQ(Contents(Unit() + "/" + after[1]), kPdf);
}

TEST_F(SpoolTest, NumbersNeverRepeatWhenJobsAreTakenOut) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
  std::filesystem::remove(Unit() + "/job-000003.pdf");  // the newest
  ASSERT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
  EXPECT_EQ(Listing(Unit()),
            (std::vector<std::string>{"job-000001.pdf", "job-000002.pdf", "job-000004.pdf"}));

  // A program that takes every job out, as a print queue would.
  for (const std::string& name : Listing(Unit())) std::filesystem::remove(Unit() + "/" + name);
  ASSERT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
  EXPECT_EQ(Listing(Unit()), std::vector<std::string>{"job-000005.pdf"});

  // Another unit counts on its own.
  ASSERT_EQ(PrintOnce("spool.device", 1, kPdf), 0);
  EXPECT_EQ(Listing(Unit("unit1")), std::vector<std::string>{"job-000001.pdf"});
}

}  // namespace
