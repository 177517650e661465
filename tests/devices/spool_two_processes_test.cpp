// Two hosts printing to one unit at the same time: every document arrives
// once, whole, under a name of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/devices/device_request.h"
#include "tests/devices/spool_fixture.h"

namespace {

constexpr int kPrinters = 2;
constexpr int kDocumentsEach = 50;

// Distinct for every printer and document, of varied kinds and sizes.
std::string Document(int printer, int index) {
  static const char* const kinds[] = {"%PDF-1.4\n", "%!PS-Adobe-3.0\n", "raw\n"};
  std::string document = kinds[index % 3];
  document += "printer " + std::to_string(printer) + " document " + std::to_string(index) + "\n";
  const size_t size =
      document.size() + static_cast<size_t>((index * 7919 + printer * 104729) % 60000);
  while (document.size() < size) document += static_cast<char>('a' + document.size() % 26);
  return document;
}

// The child's part: wait for the start, then print every document.
[[noreturn]] void Print(int printer, int start_pipe, const std::string& log) {
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log_fd < 0 || dup2(log_fd, STDERR_FILENO) < 0) _exit(2);
  char go;
  if (read(start_pipe, &go, 1) != 0) _exit(3);  // returns when the parent closes its end
  int failures = 0;
  for (int index = 0; index < kDocumentsEach; ++index) {
    if (PrintOnce("spool.device", 0, Document(printer, index)) != 0) ++failures;
  }
  _exit(failures == 0 ? 0 : 1);
}

TEST_F(SpoolTest, TwoProcessesPrintingToOneUnitLoseNothing) {
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int printer = 0; printer < kPrinters; ++printer) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(start[1]);
      Print(printer, start[0], base_ + "/log" + std::to_string(printer));
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);  // both start at once
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  // Which document is in which file: each exactly once, nothing else there.
  std::map<std::string, std::string> file_of;  // document -> file name
  const std::vector<std::string> names = Listing(Unit());
  for (const std::string& name : names) {
    EXPECT_TRUE(file_of.emplace(Contents(Unit() + "/" + name), name).second) << name;
  }
  ASSERT_EQ(names.size(), size_t{kPrinters * kDocumentsEach});
  for (int number = 1; number <= kPrinters * kDocumentsEach; ++number) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "job-%06d.", number);
    EXPECT_EQ(names[static_cast<size_t>(number - 1)].rfind(prefix, 0), 0u) << names[number - 1];
  }
  for (int printer = 0; printer < kPrinters; ++printer) {
    std::string previous;  // each printer's documents sort in the order it printed them
    for (int index = 0; index < kDocumentsEach; ++index) {
      const auto found = file_of.find(Document(printer, index));
      ASSERT_NE(found, file_of.end()) << "printer " << printer << " document " << index;
      EXPECT_LT(previous, found->second);
      previous = found->second;
    }
  }

  // Every stored line names a file of its own.
  std::set<std::string> reported;
  for (int printer = 0; printer < kPrinters; ++printer) {
    std::istringstream log(Contents(base_ + "/log" + std::to_string(printer)));
    for (std::string line; std::getline(log, line);) {
      const std::string lead = "spool.device: stored " + Unit() + "/";
      ASSERT_EQ(line.rfind(lead, 0), 0u) << line;
      reported.insert(line.substr(lead.size(), line.find(' ', lead.size()) - lead.size()));
    }
  }
  EXPECT_EQ(reported, std::set<std::string>(names.begin(), names.end()));
}

}  // namespace
