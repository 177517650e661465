// A printer URI split from its credentials: what is sent carries none, what
// is shown the user at most.
#include "linux/devices/printer_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrinterUriTest, CredentialsLeaveTheUriSentAndShown) {
  const struct {
    std::string uri;
    std::string sent;
    std::string shown;
    std::string address;
    std::string user;
    std::string password;
  } cases[] = {
      {"ipp://printer.example/ipp/print", "ipp://printer.example/ipp/print",
       "ipp://printer.example/ipp/print", "printer.example:631", "", ""},
      {"ipp://user:secret@127.0.0.1:8631/ipp/print", "ipp://127.0.0.1:8631/ipp/print",
       "ipp://user@127.0.0.1:8631/ipp/print", "127.0.0.1:8631", "user", "secret"},
      {"ipps://user@printer.example/ipp/print", "ipps://printer.example/ipp/print",
       "ipps://user@printer.example/ipp/print", "printer.example:631", "user", ""},
      // Percent-encoded, as a password with ':' or '@' must be.
      {"ipp://us%65r:p%3Aw%40rd@h/x", "ipp://h/x", "ipp://us%65r@h/x", "h:631", "user", "p:w@rd"},
      {"ipp://u:pw@[::1]:8000/ipp/print", "ipp://[::1]:8000/ipp/print",
       "ipp://u@[::1]:8000/ipp/print", "[::1]:8000", "u", "pw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto split = devices::SplitPrinterUri(c.uri);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->sent, c.sent);
    EXPECT_EQ(split->shown, c.shown);
    EXPECT_EQ(split->address, c.address);
    EXPECT_EQ(split->user, c.user);
    EXPECT_EQ(split->password, c.password);
  }
  EXPECT_FALSE(devices::SplitPrinterUri("not a uri").has_value());
}

}  // namespace
