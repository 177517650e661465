// A listener on 127.0.0.1 that takes every connection and then misbehaves:
// it trickles an endless HTTP answer one byte every half second, or refuses
// every request with "403 Forbidden". It runs on a thread of its own until
// the object goes.
#ifndef TESTS_SUPPORT_HOSTILE_LISTENER_H
#define TESTS_SUPPORT_HOSTILE_LISTENER_H

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/loopback_listener.h"

namespace print_peers {

class HostileListener {
 public:
  enum class Mode { kTrickle, kForbid };

  explicit HostileListener(Mode mode) : mode_(mode) {
    listener_ = ListenOnLoopback(&port_);
    if (listener_ < 0) return;
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostileListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  HostileListener(const HostileListener&) = delete;
  HostileListener& operator=(const HostileListener&) = delete;

  int port() const { return port_; }  // 0 when it could not listen
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  // One connection at a time: libcups makes one, and the test's bound ends
  // it; a new one replaces the old.
  void Serve() {
    int client = -1;
    std::size_t sent = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      pollfd polls[2] = {{listener_, POLLIN, 0}, {client, POLLIN, 0}};
      poll(polls, client >= 0 ? 2 : 1, 50);
      if (polls[0].revents & POLLIN) {
        const int accepted = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
          if (client >= 0) close(client);
          client = accepted;
          sent = 0;
        }
      }
      if (client < 0) continue;
      if (polls[1].revents & (POLLIN | POLLHUP)) {
        char buffer[65536];
        if (read(client, buffer, sizeof buffer) <= 0) {
          close(client);
          client = -1;
          continue;
        }
        if (mode_ == Mode::kForbid) {
          static const char kAnswer[] =
              "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)!write(client, kAnswer, sizeof kAnswer - 1);
          close(client);
          client = -1;
          continue;
        }
      }
      if (mode_ == Mode::kTrickle && std::chrono::steady_clock::now() >= next) {
        static const std::string kHead = "HTTP/1.1 200 OK\r\nX-Trickle: ";
        const char byte = sent < kHead.size() ? kHead[sent] : 'a';
        if (send(client, &byte, 1, MSG_NOSIGNAL) == 1) ++sent;
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      }
    }
    if (client >= 0) close(client);
  }

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace print_peers

#endif
