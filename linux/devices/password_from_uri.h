// libcups asks for a password through a per-thread callback whose default
// reads the terminal. While a PasswordFromUri lives on a thread, the
// callback there gives the password of a printer's URI, or none, and the
// URI's user name is the one libcups sends with it.
#ifndef LINUX_DEVICES_PASSWORD_FROM_URI_H
#define LINUX_DEVICES_PASSWORD_FROM_URI_H

#include <cups/cups.h>

#include <string>

namespace devices {

// The credentials of a printer's URI; empty when it has none.
struct Credentials {
  std::string user;
  std::string password;
};

class PasswordFromUri {
 public:
  // A peer that asks again after this many tries has refused them.
  static constexpr int kTries = 3;

  // `credentials` is read when the peer asks, so it may be filled in
  // after this is made; it must outlive this.
  explicit PasswordFromUri(const Credentials& credentials);
  ~PasswordFromUri();
  PasswordFromUri(const PasswordFromUri&) = delete;
  PasswordFromUri& operator=(const PasswordFromUri&) = delete;

 private:
  static const char* Give(const char*, http_t*, const char*, const char*, void* data);

  const Credentials& credentials_;
  std::string user_before_;
  int asked_ = 0;
  bool user_given_ = false;
};

}  // namespace devices

#endif
