#include "linux/devices/printer_uri.h"

#include <cups/http.h>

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
  const std::string_view credentials(userpass);
  const std::size_t colon = credentials.find(':');
  const std::string_view user = credentials.substr(0, colon);
  if (colon != std::string_view::npos) {
    split.password_as_written = credentials.substr(colon + 1);
    split.password = PercentDecoded(split.password_as_written);
  }
  split.user = PercentDecoded(user);
  char assembled[8192];
  if (httpAssembleURI(HTTP_URI_CODING_NONE, assembled, sizeof assembled, scheme, nullptr, host,
                      port, resource) < HTTP_URI_STATUS_OK) {
    return std::nullopt;
  }
  split.sent = assembled;
  if (user.empty()) {
    split.shown = split.sent;
  } else if (httpAssembleURI(HTTP_URI_CODING_NONE, assembled, sizeof assembled, scheme,
                             std::string(user).c_str(), host, port,
                             resource) >= HTTP_URI_STATUS_OK) {
    split.shown = assembled;
  } else {
    split.shown = split.sent;
  }
  return split;
}

}  // namespace devices
