#include "linux/devices/peer_watch.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "linux/devices/socket_bytes.h"

namespace devices {
namespace {

using std::chrono::milliseconds;

// libcups waits in slices of this length and asks OnQuietSlice whether to
// go on, which is how a peer that stops answering is found.
constexpr milliseconds kSlice{200};
// Once the watch has ended: a connection libcups opened again is ended at
// its first pause of this length.
constexpr double kEndedSliceSeconds = 0.001;
// How often the watch's thread looks at the deadline and the bytes received.
constexpr milliseconds kGuardTick{10};

}  // namespace

void PeerWatch::Start(http_t* http, milliseconds quiet, Clock::time_point deadline) {
  Stop();
  std::lock_guard lock(mutex_);
  stopping_ = false;
  http_ = http;
  quiet_ = quiet;
  deadline_ = deadline;
  quiet_since_ = last_slice_ = Clock::now();
  received_before_ = 0;
  reconnections_ = 0;
  peer_size_ = 0;
  ended_ = Ending::kNone;
  FollowSocket(http);
  httpSetTimeout(http, std::chrono::duration<double>(kSlice).count(), &PeerWatch::OnQuietSlice,
                 this);
  guard_ = std::thread([this] { Guard(); });
}

void PeerWatch::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (guard_.joinable()) guard_.join();
  std::lock_guard lock(mutex_);
  http_ = nullptr;
  if (socket_ >= 0) close(socket_);
  socket_ = followed_ = -1;
}

// Whether two descriptors name one socket: libcups may close a socket and
// get the next one under the same number.
static bool SameSocket(int one, int other) {
  struct stat a {};
  struct stat b {};
  return fstat(one, &a) == 0 && fstat(other, &b) == 0 && a.st_ino == b.st_ino &&
         a.st_dev == b.st_dev;
}

// Whether `socket` is connected to `peer`.
static bool ConnectedTo(int socket, const sockaddr_storage& peer, socklen_t peer_size) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
  return size == peer_size && std::memcmp(&address, &peer, size) == 0;
}

// A duplicate of the socket, not its number: libcups may close the number
// and the process reuse it for something else, while the duplicate keeps
// naming this connection. The watch's thread follows a connection that
// libcups opened again by reading its number too, while libcups may be
// changing it: a number read then is only taken when it names a socket
// connected to the same peer, and ending such a socket only ends reading
// what that peer sends.
void PeerWatch::FollowSocket(http_t* http) noexcept {
  const int current = httpGetFd(http);
  if (current == followed_ && socket_ >= 0 && SameSocket(current, socket_)) return;
  if (socket_ < 0 && followed_ < 0) {
    peer_size_ = sizeof peer_;
    if (current < 0 ||
        getpeername(current, reinterpret_cast<sockaddr*>(&peer_), &peer_size_) != 0) {
      peer_size_ = 0;
    }
  } else if (current < 0 || peer_size_ == 0 || !ConnectedTo(current, peer_, peer_size_)) {
    return;
  }
  if (socket_ >= 0) {
    received_before_ += BytesReceived(socket_);
    close(socket_);
    ++reconnections_;
  }
  followed_ = current;
  socket_ = current >= 0 ? fcntl(current, F_DUPFD_CLOEXEC, 0) : -1;
  if (ended() && socket_ >= 0) shutdown(socket_, SHUT_RD);
}

void PeerWatch::End(Ending why) noexcept {
  Ending none = Ending::kNone;
  ended_.compare_exchange_strong(none, why);
  if (socket_ >= 0) shutdown(socket_, SHUT_RD);
}

void PeerWatch::Guard() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    FollowSocket(http_);
    if (!ended()) {
      if (Clock::now() >= deadline_) {
        End(Ending::kDeadline);
      } else if (socket_ >= 0 && received_before_ + BytesReceived(socket_) > kMaxAnswerBytes) {
        End(Ending::kTooMuch);
      } else if (reconnections_ > kMaxReconnections) {
        End(Ending::kTooManyConnections);
      }
    }
    wake_.wait_for(lock, kGuardTick, [this] { return stopping_; });
  }
}

// libcups calls this after each slice without progress; 0 ends the wait.
// A gap since the last call means bytes came in between: a new wait.
int PeerWatch::OnQuietSlice(http_t* http, void* watch) {
  auto* self = static_cast<PeerWatch*>(watch);
  std::lock_guard lock(self->mutex_);
  if (http != self->http_) return 0;  // a connection no longer watched
  self->FollowSocket(http);
  const auto now = Clock::now();
  if (now - self->last_slice_ > kSlice * 3 / 2) self->quiet_since_ = now - kSlice;
  self->last_slice_ = now;
  if (now >= self->deadline_) self->End(Ending::kDeadline);
  if (now - self->quiet_since_ >= self->quiet_) self->End(Ending::kQuiet);
  if (!self->ended()) return 1;
  // One libcups call may send several requests: once a wait ended, the
  // rest end at once instead of each waiting in full.
  httpSetTimeout(http, kEndedSliceSeconds, &PeerWatch::OnQuietSlice, watch);
  return 0;
}

}  // namespace devices
