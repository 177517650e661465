// How many bytes a TCP socket has received so far, from the kernel's own
// count; 0 for a socket of another kind. Apart from the rest because the
// kernel's <linux/tcp.h>, which has the count, clashes with <netinet/tcp.h>,
// which libcups's headers bring in.
#ifndef LINUX_DEVICES_SOCKET_BYTES_H
#define LINUX_DEVICES_SOCKET_BYTES_H

#include <cstdint>

namespace devices {

std::uint64_t BytesReceived(int socket) noexcept;

}  // namespace devices

#endif
