#include "linux/devices/spool_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "linux/exec/exec_device.h"
#include "tests/devices/device_request.h"
#include "tests/devices/spool_fixture.h"

namespace {

using namespace std::string_literals;

const std::string kPdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n%%EOF\n";
const std::string kPostScript = "%!PS-Adobe-3.0\nshowpage\n";
const std::string kBinary = "\x00\x01\x02%PDF-\xFF\x00"s;

void Touch(const std::string& path, const std::string& contents = "") {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(contents.data(), 1, contents.size(), file);
  std::fclose(file);
}

TEST_F(SpoolTest, StoresEachDocumentAsTheNextJobFile) {
  DeviceRequest request;
  ASSERT_EQ(request.Open("spool.device", 0), 0);
  for (const std::string* document : {&kPdf, &kPostScript, &kBinary}) {
    ASSERT_EQ(request.Write(*document), 0);
    EXPECT_EQ(request.Std()->io_Actual, document->size());
  }
  request.Close();

  EXPECT_EQ(Listing(Unit()),
            (std::vector<std::string>{"job-000001.pdf", "job-000002.ps", "job-000003.bin"}));
  EXPECT_EQ(Contents(Unit() + "/job-000001.pdf"), kPdf);
  EXPECT_EQ(Contents(Unit() + "/job-000002.ps"), kPostScript);
  EXPECT_EQ(Contents(Unit() + "/job-000003.bin"), kBinary);
}

TEST_F(SpoolTest, TheFirstBytesChooseTheExtension) {
  const struct {
    std::string document;
    const char* extension;
  } cases[] = {
      {"%PDF-", ".pdf"},     {"%PDF-1.7 rest", ".pdf"}, {"%!PS", ".ps"},
      {"%!PS-Adobe", ".ps"}, {"%PDF", ".bin"},          {"%!P", ".bin"},
      {" %PDF-1.4", ".bin"}, {"\x89PNG\r\n", ".bin"},   {"%pdf-1.4", ".bin"},
  };
  int number = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.document);
    ASSERT_EQ(PrintOnce("spool.device", 0, row.document), 0);
    char name[32];
    std::snprintf(name, sizeof name, "job-%06d%s", ++number, row.extension);
    EXPECT_EQ(Contents(Unit() + "/" + name), row.document);
  }
}

TEST_F(SpoolTest, NumbersGoOnFromTheHighestJobInTheFolder) {
  std::filesystem::create_directories(Unit());
  for (const char* name : {"job-000003.pdf", "job-000007.ps", "notes.txt", "job-12a.pdf",
                           "job-.pdf", ".job-000050.tmp", "my-job-000060.pdf"}) {
    Touch(Unit() + "/" + name);
  }
  ASSERT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
  EXPECT_EQ(Contents(Unit() + "/job-000008.pdf"), kPdf);
}

// Beside each unit folder only its last job number is kept.
TEST_F(SpoolTest, UnitsAreSignedNumbersAndNameTheOnlyFolderMade) {
  const struct {
    ULONG unit;
    const char* folder;
  } cases[] = {
      {0, "unit0"},
      {7, "unit7"},
      {static_cast<ULONG>(-3), "unit-3"},
      {0x7FFFFFFF, "unit2147483647"},
      {0x80000000, "unit-2147483648"},
      {0xFFFFFFFF, "unit-1"},
  };
  std::vector<std::string> folders;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.folder);
    ASSERT_EQ(PrintOnce("spool.device", row.unit, kPostScript), 0);
    EXPECT_EQ(Listing(Unit(row.folder)), std::vector<std::string>{"job-000001.ps"});
    folders.push_back(row.folder);
    folders.push_back(std::string(".") + row.folder + ".last-job");
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(Listing(spool_), folders);
  EXPECT_EQ(Listing(base_), std::vector<std::string>{"spool"});
}

TEST_F(SpoolTest, OpenFailsWhenTheUnitFolderCannotBeMade) {
  Touch(base_ + "/regular-file");
  const struct {
    std::string spool;
    const char* why;
  } cases[] = {
      {base_ + "/regular-file/spool", "a parent is a regular file"},
      {base_ + "/regular-file", "the spool root is a regular file"},
      {base_ + "/with-file-unit", "the unit folder is a regular file"},
  };
  std::filesystem::create_directories(base_ + "/with-file-unit");
  Touch(base_ + "/with-file-unit/unit0");

  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    setenv("KESTOVAR_SPOOL", row.spool.c_str(), 1);
    DeviceRequest request;
    testing::internal::CaptureStderr();
    EXPECT_NE(request.Open("spool.device", 0), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(request.Std()->io_Device, nullptr);
    EXPECT_NE(said.find("spool.device: cannot use "), std::string::npos) << said;
  }
  EXPECT_EQ(Contents(base_ + "/regular-file"), "");
  EXPECT_EQ(Listing(base_ + "/with-file-unit"), std::vector<std::string>{"unit0"});
}

// The spool root may be writable by others; nothing they put there takes
// a document or a number elsewhere, or holds a print.
TEST_F(SpoolTest, ALastJobFileThatIsASymbolicLinkIsRefusedAndItsTargetLeftAlone) {
  std::filesystem::create_directories(spool_);
  Touch(base_ + "/precious", "keep me\n");
  const struct {
    const char* what;
    std::string target;
  } cases[] = {
      {"a link to a file", base_ + "/precious"},
      {"a link to no file", base_ + "/made-through-the-link"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string link = spool_ + "/.unit0.last-job";
    std::filesystem::remove(link);
    ASSERT_EQ(symlink(row.target.c_str(), link.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_NE(PrintOnce("spool.device", 0, kPdf), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "spool.device: could not store a document in " + Unit() + ": " + link +
                        " is a symbolic link, which the spool does not use: remove it\n");
    EXPECT_EQ(Listing(Unit()), std::vector<std::string>{});
  }
  EXPECT_EQ(Contents(base_ + "/precious"), "keep me\n");
  EXPECT_FALSE(std::filesystem::exists(base_ + "/made-through-the-link"));
}

TEST_F(SpoolTest, ALastJobFileThatIsAFifoEndsThePrintWithOneLine) {
  std::filesystem::create_directories(spool_);
  const std::string fifo = spool_ + "/.unit0.last-job";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Should the print wait on the FIFO, this lets it go after the bound, so
  // that the test ends and fails rather than hangs.
  constexpr auto kBound = std::chrono::seconds(10);
  std::promise<void> done;
  auto release = std::async(std::launch::async, [&fifo, future = done.get_future(), kBound] {
    if (future.wait_for(kBound) == std::future_status::ready) return;
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  const BYTE error = PrintOnce("spool.device", 0, kPdf);
  const std::string said = testing::internal::GetCapturedStderr();
  const auto took = std::chrono::steady_clock::now() - start;
  done.set_value();
  release.wait();
  EXPECT_NE(error, 0);
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(said, "spool.device: could not store a document in " + Unit() + ": " + fifo +
                      " is not a regular file, which the spool does not use: remove it\n");
  EXPECT_EQ(Listing(Unit()), std::vector<std::string>{});
}

TEST_F(SpoolTest, AUnitFolderThatIsASymbolicLinkIsRefused) {
  std::filesystem::create_directories(spool_);
  std::filesystem::create_directories(base_ + "/elsewhere");
  ASSERT_EQ(symlink((base_ + "/elsewhere").c_str(), Unit().c_str()), 0);
  DeviceRequest request;
  testing::internal::CaptureStderr();
  EXPECT_NE(request.Open("spool.device", 0), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "spool.device: cannot use " + Unit() +
                      ": it is a symbolic link, which the spool does not follow\n");
  EXPECT_EQ(Listing(base_ + "/elsewhere"), std::vector<std::string>{});
  EXPECT_EQ(Listing(spool_), std::vector<std::string>{"unit0"});
}

// The root is the user's own setting: a link there is followed.
TEST_F(SpoolTest, ASpoolRootThatIsASymbolicLinkIsFollowed) {
  std::filesystem::create_directories(base_ + "/real-spool");
  ASSERT_EQ(symlink((base_ + "/real-spool").c_str(), (base_ + "/linked-spool").c_str()), 0);
  setenv("KESTOVAR_SPOOL", (base_ + "/linked-spool").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Contents(base_ + "/real-spool/unit0/job-000001.pdf"), kPdf);
  EXPECT_EQ(Listing(base_ + "/real-spool"), (std::vector<std::string>{".unit0.last-job", "unit0"}));
}

// A writer that goes wrong in one chosen way, writing for real otherwise.
struct WriterFault {
  const char* what;
  size_t most_per_call;  // short writes
  bool interrupt_every_other_call;
  size_t fail_after;  // bytes written before it fails
  int error;          // errno of the failure; 0 makes it write nothing instead
  bool stored;
};

devices::WriteFunction FaultyWriter(const WriterFault& fault) {
  auto written = std::make_shared<size_t>(0);
  auto calls = std::make_shared<int>(0);
  return [fault, written, calls](int fd, const void* data, size_t length) -> ssize_t {
    if (fault.interrupt_every_other_call && (*calls)++ % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    if (*written >= fault.fail_after) {
      if (fault.error == 0) return 0;
      errno = fault.error;
      return -1;
    }
    const size_t amount = std::min({length, fault.most_per_call, fault.fail_after - *written});
    const ssize_t result = ::write(fd, data, amount);
    if (result > 0) *written += static_cast<size_t>(result);
    return result;
  };
}

TEST_F(SpoolTest, AWriteStoresTheWholeDocumentOrNothing) {
  constexpr size_t kAll = std::numeric_limits<size_t>::max();
  std::string document = kPdf;
  for (int i = 0; document.size() < 100000; ++i) document += std::to_string(i) + " 0 obj\n";
  const WriterFault cases[] = {
      {"short writes", 777, false, kAll, 0, true},
      {"interrupted writes", kAll, true, kAll, 0, true},
      {"disk full half-way", 4096, false, document.size() / 2, ENOSPC, false},
      {"I/O error at once", kAll, false, 0, EIO, false},
      {"no progress", kAll, false, 1000, 0, false},
  };
  for (const WriterFault& fault : cases) {
    SCOPED_TRACE(fault.what);
    std::filesystem::remove_all(spool_);  // the unit and its job number
    devices::SpoolDevice device(FaultyWriter(fault));
    exec_layer::AddDevice(&device);
    DeviceRequest request;
    ASSERT_EQ(request.Open("spool.device", 0), 0);
    testing::internal::CaptureStderr();
    const BYTE error = request.Write(document);
    const std::string said = testing::internal::GetCapturedStderr();
    request.Close();
    exec_layer::RemoveDevice("spool.device");

    if (fault.stored) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(request.Std()->io_Actual, document.size());
      EXPECT_EQ(Listing(Unit()), std::vector<std::string>{"job-000001.pdf"});
      EXPECT_EQ(Contents(Unit() + "/job-000001.pdf"), document);
    } else {
      EXPECT_NE(error, 0);
      EXPECT_EQ(request.Std()->io_Actual, 0u);
      EXPECT_EQ(Listing(Unit()), std::vector<std::string>{});
      EXPECT_NE(said.find("spool.device: could not store a document in " + Unit()),
                std::string::npos)
          << said;
    }
  }
}

TEST_F(SpoolTest, OnlyWritesAreCommandsAndOnlyDocumentsAreStored) {
  DeviceRequest request;
  ASSERT_EQ(request.Open("spool.device", 0), 0);
  for (UWORD command : {UWORD{CMD_INVALID}, UWORD{CMD_RESET}, UWORD{CMD_READ}, UWORD{9}}) {
    EXPECT_EQ(request.Send(command, kPdf), IOERR_NOCMD) << command;
    EXPECT_EQ(request.Std()->io_Actual, 0u);
  }
  EXPECT_EQ(request.Write(""), 0);  // a write of no bytes is no document
  EXPECT_EQ(request.Std()->io_Actual, 0u);
  request.Std()->io_Command = CMD_WRITE;
  request.Std()->io_Length = 10;
  request.Std()->io_Data = nullptr;
  EXPECT_EQ(exec_layer::ProcessExecBase()->DoIO(reinterpret_cast<IORequest*>(request.Std())),
            IOERR_BADADDRESS);
  request.Close();
  EXPECT_EQ(Listing(Unit()), std::vector<std::string>{});
}

// Puts the working directory back when the test leaves.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST_F(SpoolTest, SaysOnStderrWhichFileItStored) {
  InFolder in_base(base_);
  const struct {
    const char* setting;  // null: unset
    std::string spool;
  } cases[] = {
      {spool_.c_str(), spool_},
      {nullptr, base_ + "/spool"},
      {"", base_ + "/spool"},
      {"./printouts//today/.", base_ + "/printouts/today"},
      {"relative", base_ + "/relative"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.setting == nullptr ? "unset" : row.setting);
    if (row.setting == nullptr) {
      unsetenv("KESTOVAR_SPOOL");
    } else {
      setenv("KESTOVAR_SPOOL", row.setting, 1);
    }
    std::filesystem::remove_all(row.spool);
    testing::internal::CaptureStderr();
    ASSERT_EQ(PrintOnce("spool.device", 0, kPdf), 0);
    const std::string path = row.spool + "/unit0/job-000001.pdf";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "spool.device: stored " + path + " (" + std::to_string(kPdf.size()) + " bytes)\n");
    EXPECT_EQ(Contents(path), kPdf);
  }
}

}  // namespace
