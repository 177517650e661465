// The status line drawn on a pseudo-terminal that stands in for stderr.
#include "linux/terminal/status_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace terminal {
namespace {

using Clock = std::chrono::steady_clock;

// Stderr on a pseudo-terminal 60 columns wide while this lives.
class TerminalStderr {
 public:
  // If openpty fails, master_ stays -1, stderr is untouched and ok() is false, so a test has to
  // check ok() first.
  TerminalStderr() {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 60;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    termios modes{};
    tcgetattr(slave_, &modes);
    // Without output processing the terminal passes "\n" on as it is and not as "\r\n", so the
    // tests can compare exact bytes.
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave_, TCSANOW, &modes);
    // Flushed before the switch, so that text buffered earlier goes to the old stderr and not into
    // what the test reads.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(slave_, STDERR_FILENO);
  }
  ~TerminalStderr() {
    Restore();
    if (master_ >= 0) close(master_);
  }
  TerminalStderr(const TerminalStderr&) = delete;
  TerminalStderr& operator=(const TerminalStderr&) = delete;

  bool ok() const { return master_ >= 0; }

  // All the terminal got so far.
  std::string Got() {
    std::string text;
    char buffer[4096];
    pollfd ready = {master_, POLLIN, 0};
    // The end is taken to be 100 ms without new bytes, since an open terminal has no end of file.
    while (poll(&ready, 1, 100) > 0) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    return text;
  }

  // Safe to call twice: saved_ becomes -1 the first time, so the destructor's call then does
  // nothing.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(slave_);
    saved_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_ = -1;
};

TEST(StatusLineTest, ShowsTheInnermostWorkAfterTheDelayAndClearsIt) {
  TerminalStderr terminal;
  ASSERT_TRUE(terminal.ok());
  {
    StatusWork outer("picture.Load: reading a very long file name that does not fit at all.png");
    // Sleeps past the delay so that the outer line is drawn before the inner work starts.
    std::this_thread::sleep_for(kStatusDelay + std::chrono::milliseconds(400));
    {
      StatusWork sending("sending");
      // 3 of 12 MiB, which gives the 25% looked for below.
      sending.SetBytes(3 << 20, 12 << 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      WriteLine("request id is office-7 (1 file(s))");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  const std::string got = terminal.Got();
  terminal.Restore();
  // Cut to 59 columns so that the time stays in sight.
  const std::string outer = "\rpicture.Load: reading a very long file name that does , 2 s";
  ASSERT_EQ(got.rfind(outer, 0), 0u) << got;
  EXPECT_NE(got.find("\rsending, 3.0 MiB of 12.0 MiB (25%), "), std::string::npos) << got;
  // outer.size() counts the leading "\r", so this is 59 spaces. The same full width is expected
  // before the request line, though the "sending" text drawn last is shorter.
  const std::string erase = "\r" + std::string(outer.size() - 1, ' ') + "\r";
  EXPECT_NE(got.find(erase + "request id is office-7 (1 file(s))\n"), std::string::npos) << got;
  // The outer work drawn again, and cleared at its end.
  EXPECT_EQ(got.substr(got.size() - erase.size()), erase) << got;
}

// Work that ends before the delay draws nothing and costs no tick.
TEST(StatusLineTest, ShortWorkDrawsNothingAndEndsAtOnce) {
  TerminalStderr terminal;
  ASSERT_TRUE(terminal.ok());
  const auto start = Clock::now();
  // 40 rounds within 2 s leave 50 ms for each, so waiting for a longer tick at every end would go
  // over the bound.
  for (int i = 0; i < 40; ++i) {
    StatusWork quick("printer.Print: running");
    EXPECT_TRUE(quick.shown());
  }
  const auto took = Clock::now() - start;
  WriteLine("done");
  EXPECT_EQ(terminal.Got(), "done\n");
  EXPECT_LT(took, std::chrono::seconds(2)) << "a ticker was waited for";
}

TEST(StatusLineTest, NothingWithoutATerminal) {
  std::FILE* file = std::tmpfile();
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(file), STDERR_FILENO);
  {
    StatusWork work("picture.Load: reading photo.png");
    EXPECT_FALSE(work.shown());
    // Waits past the delay, when a line would be drawn if stderr were a terminal.
    std::this_thread::sleep_for(kStatusDelay + std::chrono::milliseconds(400));
    WriteLine("loaded");
  }
  // Flushed while stderr still leads to the file, or buffered text would come out on the real one.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The duplicated descriptor shares its offset with the file, which the writes left at the end.
  std::rewind(file);
  char text[64] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, got), "loaded\n");
}

}  // namespace
}  // namespace terminal
