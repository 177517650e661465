// Bounds what one libcups connection may cost, whatever its peer does: each
// wait for the peer by a quiet span, all of the calls on it together by a
// deadline, and what the peer sends by kMaxAnswerBytes.
//
// libcups only asks its timeout callback after a slice with no data, which
// a peer that trickles a byte now and then never leaves. So a thread of the
// watch's own checks the deadline and the bytes received every few
// milliseconds and, once either is past, shuts the connection's receiving
// side: every read libcups makes on it then ends at once, and no loop in
// libcups turns that into a fresh request. A connection to the same peer
// that libcups opens again (it reconnects on errors) is followed and given
// the same end. Stop the watch before the connection is closed.
#ifndef LINUX_DEVICES_PEER_WATCH_H
#define LINUX_DEVICES_PEER_WATCH_H

#include <cups/http.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace devices {

class PeerWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // More than any IPP answer this device asks for holds (a print server's
  // list of hundreds of queues is a few MB); a peer that sends more is
  // cut off rather than let fill the memory until the deadline.
  static constexpr std::uint64_t kMaxAnswerBytes = 16u << 20;
  // libcups opens a connection again and repeats the request after some
  // answers it cannot read (a header line without end, say), without
  // limit; a legitimate exchange takes a few (authentication, an upgrade
  // to TLS). More than this many new connections in one watch end it.
  static constexpr int kMaxReconnections = 16;

  PeerWatch() = default;
  ~PeerWatch() { Stop(); }
  PeerWatch(const PeerWatch&) = delete;
  PeerWatch& operator=(const PeerWatch&) = delete;

  // Watches `http` from now on, until Stop or the next Start. Call it from
  // the thread that makes the libcups calls, before them.
  void Start(http_t* http, std::chrono::milliseconds quiet, Clock::time_point deadline);
  // Lets the connection go; its socket is then libcups's alone again, and
  // a wait on it that libcups still asks about ends.
  void Stop() noexcept;

  // Why the watch ended the calls, if it did; at most one is true.
  bool went_quiet() const noexcept { return ended_ == Ending::kQuiet; }
  bool past_deadline() const noexcept {
    return ended_ == Ending::kDeadline || (ended_ == Ending::kNone && Clock::now() >= deadline_);
  }
  bool sent_too_much() const noexcept { return ended_ == Ending::kTooMuch; }
  bool reconnected_too_often() const noexcept { return ended_ == Ending::kTooManyConnections; }
  bool ended() const noexcept { return ended_ != Ending::kNone; }

 private:
  enum class Ending { kNone, kQuiet, kDeadline, kTooMuch, kTooManyConnections };

  static int OnQuietSlice(http_t* http, void* watch);
  void Guard();                              // the watch's thread
  void End(Ending why) noexcept;             // with mutex_ held
  void FollowSocket(http_t* http) noexcept;  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread guard_;
  bool stopping_ = false;
  http_t* http_ = nullptr;
  int socket_ = -1;                    // a duplicate of the connection's socket, or -1
  int followed_ = -1;                  // the descriptor libcups had when socket_ was taken
  std::uint64_t received_before_ = 0;  // by earlier sockets of this watch
  int reconnections_ = 0;              // sockets followed after the first
  sockaddr_storage peer_{};            // whom the first socket was connected to
  socklen_t peer_size_ = 0;            // 0: not known
  std::chrono::milliseconds quiet_{5000};
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point quiet_since_;
  Clock::time_point last_slice_;
  std::atomic<Ending> ended_{Ending::kNone};
};

}  // namespace devices

#endif
