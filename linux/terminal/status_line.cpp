#include "linux/terminal/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "linux/terminal/shown_text.h"

namespace terminal {

using Clock = std::chrono::steady_clock;

struct StatusWork::Entry {
  std::string what;
  Clock::time_point start;
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> total{0};
  std::atomic<bool> has_bytes{false};
};

namespace {

constexpr std::chrono::milliseconds kTick{250};
constexpr std::size_t kUnknownWidth = 80;

// What is on the screen and who draws it. Never destroyed, and its ticker
// never joined: the process may end (exit) at any time, and a ticker that
// slept between pieces of work costs every short one nothing but a lock.
struct Screen {
  std::mutex lock;
  std::condition_variable wake;
  std::vector<StatusWork::Entry*> works;  // begun first to last
  bool ticking = false;                   // the ticker runs
  std::size_t drawn = 0;                  // characters of status on the screen; 0: none
};

Screen& TheScreen() {
  static Screen* const screen = new Screen;
  return *screen;
}

void WriteAll(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Takes the status line off the screen: the lock is held.
std::string Erasing(Screen& screen) {
  if (screen.drawn == 0) return {};
  std::string erase = "\r";
  erase.append(screen.drawn, ' ');
  erase += '\r';
  screen.drawn = 0;
  return erase;
}

std::size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kUnknownWidth;
}

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value < 100 ? "%.1f" : "%.0f", value);
  return text;
}

// What follows the work's own words: the bytes, if any, and the time.
std::string DetailsOf(const StatusWork::Entry& entry, Clock::time_point now) {
  const auto span = now - entry.start;
  std::string line;
  if (entry.has_bytes.load()) {
    const std::size_t done = entry.done.load();
    const std::size_t total = std::max<std::size_t>(entry.total.load(), 1);
    const double seconds = std::chrono::duration<double>(span).count();
    line += ", " + ShownBytes(done) + " of " + ShownBytes(total) + " (" +
            std::to_string(static_cast<unsigned>(100.0 * static_cast<double>(done) /
                                                 static_cast<double>(total))) +
            "%)";
    if (seconds > 0) {
      line +=
          ", " + ShownBytes(static_cast<std::size_t>(static_cast<double>(done) / seconds)) + "/s";
    }
  }
  return line + ", " + ShownSeconds(span);
}

// Draws `what` and `details` over what is there, `what` cut so that the
// details stay in sight: the lock is held.
void Draw(Screen& screen, const std::string& what, const std::string& details) {
  const std::size_t room = TerminalWidth() - 1;
  const std::size_t details_width = std::min(ShownWidth(details), room);
  std::string fitted(FirstCharacters(what, room - details_width));
  fitted.append(FirstCharacters(details, details_width));
  const std::size_t width = ShownWidth(fitted);
  std::string text = "\r";
  text.append(fitted);
  if (width < screen.drawn) text.append(screen.drawn - width, ' ');
  screen.drawn = std::max(width, screen.drawn);
  WriteAll(text);
}

// Sleeps while no work lives; while some does, draws the line of the one
// begun last each tick once the first has run kStatusDelay.
void Tick(Screen* screen) {
  std::unique_lock<std::mutex> hold(screen->lock);
  for (;;) {
    if (screen->works.empty()) {
      screen->wake.wait(hold);
      continue;
    }
    screen->wake.wait_for(hold, kTick);
    if (screen->works.empty()) continue;
    const auto now = Clock::now();
    if (now - screen->works.front()->start < kStatusDelay) continue;
    try {
      const StatusWork::Entry& shown = *screen->works.back();
      Draw(*screen, shown.what, DetailsOf(shown, now));
    } catch (...) {
      // Out of memory: this drawing is skipped.
    }
  }
}

}  // namespace

StatusWork::StatusWork(std::string_view what) noexcept {
  if (what.empty() || isatty(STDERR_FILENO) != 1) return;
  try {
    auto entry = std::make_unique<Entry>();
    entry->what = what;
    entry->start = Clock::now();
    Screen& screen = TheScreen();
    std::lock_guard<std::mutex> hold(screen.lock);
    if (!screen.ticking) {
      std::thread(Tick, &screen).detach();
      screen.ticking = true;
    }
    screen.works.push_back(entry.get());
    if (screen.works.size() == 1) screen.wake.notify_all();
    entry_ = entry.release();
  } catch (...) {
    // No memory or no thread: the work goes on unshown.
  }
}

// The ticker reads entries only under the lock, so this one may go once
// it is out of the list.
StatusWork::~StatusWork() {
  if (entry_ == nullptr) return;
  Screen& screen = TheScreen();
  {
    std::lock_guard<std::mutex> hold(screen.lock);
    screen.works.erase(std::remove(screen.works.begin(), screen.works.end(), entry_),
                       screen.works.end());
    if (screen.works.empty()) {
      try {
        WriteAll(Erasing(screen));
      } catch (...) {
        screen.drawn = 0;
      }
    }
  }
  delete entry_;
}

void StatusWork::SetBytes(std::size_t done, std::size_t total) noexcept {
  if (entry_ == nullptr) return;
  entry_->done.store(done);
  entry_->total.store(total);
  entry_->has_bytes.store(true);
}

void WriteLine(std::string_view line) {
  Screen& screen = TheScreen();
  std::lock_guard<std::mutex> hold(screen.lock);
  std::string text = Erasing(screen);
  text.append(line);
  text += '\n';
  WriteAll(text);
}

std::string ShownBytes(std::size_t bytes) {
  constexpr double kKib = 1024.0;
  const double value = static_cast<double>(bytes);
  if (value < kKib) return std::to_string(bytes) + " B";
  if (value < kKib * kKib) return OneDecimal(value / kKib) + " KiB";
  if (value < kKib * kKib * kKib) return OneDecimal(value / (kKib * kKib)) + " MiB";
  return OneDecimal(value / (kKib * kKib * kKib)) + " GiB";
}

std::string ShownSeconds(Clock::duration span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
  if (seconds < 60) return std::to_string(seconds) + " s";
  std::string text = std::to_string(seconds / 60) + " min ";
  if (seconds % 60 < 10) text += '0';
  return text + std::to_string(seconds % 60) + " s";
}

}  // namespace terminal
