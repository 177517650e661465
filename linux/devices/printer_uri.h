// A printer's ipp:// or ipps:// URI split from the credentials it may hold
// (ipp://USER:PASSWORD@HOST/...): the credentials go to the peer only when
// it asks for them, through libcups's password callback, never in a URI
// that is sent or shown.
#ifndef LINUX_DEVICES_PRINTER_URI_H
#define LINUX_DEVICES_PRINTER_URI_H

#include <optional>
#include <string>
#include <string_view>

namespace devices {

struct PrinterUri {
  std::string sent;                 // without user and password
  std::string shown;                // with the user only, for messages
  std::string address;              // HOST:PORT
  std::string user;                 // percent-decoded; empty: none
  std::string password;             // percent-decoded; empty: none
  std::string password_as_written;  // as it was in the URI, for scrubbing
};

// `uri` split, or nothing when libcups cannot read it as a URI.
std::optional<PrinterUri> SplitPrinterUri(std::string_view uri);

}  // namespace devices

#endif
