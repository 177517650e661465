// The listening socket of a test peer that stands in for a network: on
// 127.0.0.1, at a free port the system picks, so that tests running side
// by side never meet.
#ifndef TESTS_SUPPORT_LOOPBACK_LISTENER_H
#define TESTS_SUPPORT_LOOPBACK_LISTENER_H

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace print_peers {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A socket listening on 127.0.0.1 at a port of the system's choice, which
// goes to `port`; -1, and a port of 0, when it cannot listen. A
// `receive_window` above 0 is set as the socket's receive buffer first, and
// each connection it accepts takes it over.
inline int ListenOnLoopback(int* port, int receive_window = 0) {
  *port = 0;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  if (receive_window > 0) {
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receive_window, sizeof receive_window);
  }
  sockaddr_in address = LoopbackAddress(0);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(listener);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

}  // namespace print_peers

#endif
