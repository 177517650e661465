// A status line on stderr for work that takes a while, as curl shows an
// upload: one line, drawn again in place a few times a second and cleared
// when the work ends. It appears only once the outermost piece of work has
// run kStatusDelay, and only when stderr is a terminal; otherwise nothing
// is ever written, so pipes, logs and tests see what they always saw. It is
// drawn with carriage returns and spaces alone (no escape sequences), cut
// to the terminal's width so that it never wraps.
#ifndef LINUX_TERMINAL_STATUS_LINE_H
#define LINUX_TERMINAL_STATUS_LINE_H

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace terminal {

inline constexpr std::chrono::milliseconds kStatusDelay{2000};

// One piece of work, shown while it lives. Pieces nest (a print that sends
// its document): the one begun last is shown, with how long it has run.
// Building and destroying one never throws and costs a lock: a ticker
// thread, started with the first piece shown and asleep while none lives,
// draws the line.
class StatusWork {
 public:
  // `what` says what is being done ("picture.Load: reading photo.png"); it
  // must already be fit to show (ShownText). An empty one is never shown.
  explicit StatusWork(std::string_view what) noexcept;
  ~StatusWork();
  StatusWork(const StatusWork&) = delete;
  StatusWork& operator=(const StatusWork&) = delete;

  // For work that moves bytes: `done` of `total` so far, shown with the
  // share and the rate. Cheap enough for every piece sent.
  void SetBytes(std::size_t done, std::size_t total) noexcept;

  // Whether a line may be shown for it (stderr is a terminal).
  bool shown() const noexcept { return entry_ != nullptr; }

  struct Entry;  // what the ticker reads; only status_line.cpp knows it

 private:
  Entry* entry_ = nullptr;
};

// Writes `line` and a line end to stderr in one write. A status line on the
// screen is cleared first, so the line stands alone; the status line comes
// back at its next drawing. Every line this host writes to stderr while
// work may be shown goes through here.
void WriteLine(std::string_view line);

// "12.3 MiB", "640 KiB", "512 B": a size as the status line shows it.
std::string ShownBytes(std::size_t bytes);

// "4 s", "1 min 05 s".
std::string ShownSeconds(std::chrono::steady_clock::duration span);

}  // namespace terminal

#endif
