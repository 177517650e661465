#include "linux/devices/password_from_uri.h"

namespace devices {

PasswordFromUri::PasswordFromUri(const Credentials& credentials)
    : credentials_(credentials), user_before_(cupsUser()) {
  cupsSetPasswordCB2(&PasswordFromUri::Give, this);
}

PasswordFromUri::~PasswordFromUri() {
  cupsSetPasswordCB2(nullptr, nullptr);
  if (user_given_) cupsSetUser(user_before_.c_str());
}

// libcups reads its user name after asking for the password, so the URI's
// is set here, once it is needed.
const char* PasswordFromUri::Give(const char*, http_t*, const char*, const char*, void* data) {
  auto* self = static_cast<PasswordFromUri*>(data);
  const Credentials& credentials = self->credentials_;
  if (credentials.password.empty() || ++self->asked_ > kTries) return nullptr;
  if (!credentials.user.empty()) {
    cupsSetUser(credentials.user.c_str());
    self->user_given_ = true;
  }
  return credentials.password.c_str();
}

}  // namespace devices
