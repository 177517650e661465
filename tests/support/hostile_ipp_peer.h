// An IPP peer that misbehaves in one chosen way (tests/support/hostile-ipp-peer,
// path in KESTOVAR_HOSTILE_IPP_PEER), started by the test on a free port of
// 127.0.0.1 and killed when the object goes, or with the test's process.
#ifndef TESTS_SUPPORT_HOSTILE_IPP_PEER_H
#define TESTS_SUPPORT_HOSTILE_IPP_PEER_H

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

#ifndef KESTOVAR_HOSTILE_IPP_PEER
#error "KESTOVAR_HOSTILE_IPP_PEER must name tests/support/hostile-ipp-peer"
#endif

namespace print_peers {

class HostileIppPeer {
 public:
  // Starts the peer in `mode` (see the fixture's own text); `credentials`
  // ("USER:PASSWORD") is what the auth mode wants. port() is 0 when it did not start within 10 s.
  explicit HostileIppPeer(const std::string& mode, const std::string& credentials = "") {
    std::vector<std::string> args{KESTOVAR_HOSTILE_IPP_PEER, mode, folder_.Path()};
    if (!credentials.empty()) args.push_back(credentials);
    pid_ = SpawnPeer(args, {}, folder_.File("log"));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && port_ == 0 && std::chrono::steady_clock::now() < give_up) {
      port_ = std::atoi(folder_.Read("port").c_str());
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~HostileIppPeer() { StopPeer(pid_); }
  HostileIppPeer(const HostileIppPeer&) = delete;
  HostileIppPeer& operator=(const HostileIppPeer&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Every byte the peer received so far, and what it said on its own.
  std::string Received() const { return folder_.Read("received"); }
  std::string Log() const { return folder_.Read("log"); }
  // A line for each Cancel-Job the trickle-job mode got.
  std::string Cancels() const { return folder_.Read("cancelled"); }

 private:
  test_support::TempFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace print_peers

#endif
