#include "linux/devices/printer_uri.h"

#include <cups/http.h>

#include <algorithm>
#include <cctype>

namespace devices {
namespace {

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::optional<PrinterUri> SplitPrinterUri(std::string_view uri) {
  const std::string whole(uri);
  char scheme[32];
  char userpass[1024];
  char host[1024];
  char resource[4096];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_NONE, whole.c_str(), scheme, sizeof scheme, userpass,
                      sizeof userpass, host, sizeof host, &port, resource,
                      sizeof resource) < HTTP_URI_STATUS_OK) {
    return std::nullopt;
  }
  PrinterUri split;
  const bool bracketed = std::string_view(host).find(':') != std::string_view::npos;
  split.address =
      (bracketed ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
  // The URI as it was written, with its user information cut out: the
  // authority runs from "://" to the first '/', '?' or '#', and its user
  // information to the last '@' in it.
  split.sent = split.shown = whole;
  const std::size_t start = whole.find("://");
  if (start == std::string::npos) return split;
  const std::size_t authority = start + 3;
  const std::size_t end = std::min(whole.find_first_of("/?#", authority), whole.size());
  const std::size_t at = whole.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < authority) return split;
  const std::string_view credentials = std::string_view(whole).substr(authority, at - authority);
  const std::size_t colon = credentials.find(':');
  const std::string_view user = credentials.substr(0, colon);
  if (colon != std::string_view::npos) {
    split.password_as_written = credentials.substr(colon + 1);
    split.password = PercentDecoded(split.password_as_written);
  }
  split.user = PercentDecoded(user);
  split.sent = whole.substr(0, authority) + whole.substr(at + 1);
  split.shown =
      user.empty() ? split.sent : whole.substr(0, authority) + std::string(user) + whole.substr(at);
  return split;
}

}  // namespace devices
