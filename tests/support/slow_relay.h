// A slow network for tests: a relay on 127.0.0.1 that passes each
// connection on to a port of this machine, the client's bytes at a bounded
// rate and the answers at once. It runs on threads of its own until the
// object goes.
#ifndef TESTS_SUPPORT_SLOW_RELAY_H
#define TESTS_SUPPORT_SLOW_RELAY_H

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <string>
#include <thread>

#include "tests/support/loopback_listener.h"

namespace print_peers {

class SlowRelay {
 public:
  SlowRelay(int target_port, std::size_t bytes_per_second)
      : target_port_(target_port), bytes_per_second_(bytes_per_second) {
    // A small window, taken over by each connection: the client's bytes
    // wait on its side, as they do before a slow network.
    listener_ = ListenOnLoopback(&port_, 64 * 1024);
    if (listener_ < 0) return;
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~SlowRelay() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& pump : pumps_) pump.join();
    if (listener_ >= 0) close(listener_);
  }
  SlowRelay(const SlowRelay&) = delete;
  SlowRelay& operator=(const SlowRelay&) = delete;

  int port() const { return port_; }  // 0 when it could not listen

 private:
  void Accept() {
    while (!stop_) {
      pollfd ready = {listener_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in target = LoopbackAddress(target_port_);
      if (connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        close(server);
        close(client);
        continue;
      }
      pumps_.emplace_back([this, client, server] { Pump(client, server); });
    }
  }

  // Both ways until either side closes; the client's bytes at the rate.
  void Pump(int client, int server) {
    const std::size_t slice = std::max<std::size_t>(bytes_per_second_ / 100, 1);  // per 10 ms
    auto next = std::chrono::steady_clock::now();
    char buffer[65536];
    bool open = true;
    while (open && !stop_) {
      pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      const bool may_send = std::chrono::steady_clock::now() >= next;
      poll(may_send ? ends : ends + 1, may_send ? 2 : 1, 2);
      for (const pollfd& end : ends) {
        if ((end.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const bool upward = end.fd == client;
        const ssize_t got =
            read(end.fd, buffer, upward ? std::min(slice, sizeof buffer) : sizeof buffer);
        if (got <= 0 || send(upward ? server : client, buffer, static_cast<std::size_t>(got),
                             MSG_NOSIGNAL) != got) {
          open = false;
          break;
        }
        if (upward) next = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
      }
    }
    close(client);
    close(server);
  }

  const int target_port_;
  const std::size_t bytes_per_second_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::list<std::thread> pumps_;  // only the acceptor adds to it
};

}  // namespace print_peers

#endif
