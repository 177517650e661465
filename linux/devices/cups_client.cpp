#include "linux/devices/cups_client.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "linux/devices/password_from_uri.h"
#include "linux/devices/peer_watch.h"
#include "linux/devices/printer_uri.h"
#include "linux/terminal/shown_text.h"

namespace devices {
namespace {

using terminal::ShownText;
using terminal::WithoutSecret;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kPdf = "application/pdf";
constexpr std::size_t kMaxNameBytes = 255;  // an IPP name's limit
constexpr milliseconds kBusyPause{500};

struct CloseHttp {
  void operator()(http_t* http) const noexcept { httpClose(http); }
};
struct FreeDest {
  void operator()(cups_dest_t* dest) const noexcept { cupsFreeDests(1, dest); }
};
struct FreeInfo {
  void operator()(cups_dinfo_t* info) const noexcept { cupsFreeDestInfo(info); }
};
struct FreeIpp {
  void operator()(ipp_t* ipp) const noexcept { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, CloseHttp>;

// A list from cupsGetDests2, freed with its own count.
struct DestList {
  DestList() = default;
  DestList(const DestList&) = delete;
  ~DestList() { cupsFreeDests(count, dests); }
  int count = 0;
  cups_dest_t* dests = nullptr;
};

bool IppOk(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool IppBusy(ipp_status_t status) {
  return status == IPP_STATUS_ERROR_BUSY || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

std::string LastError() {
  const char* text = cupsLastErrorString();
  if (text != nullptr && *text != '\0') return text;
  return ippErrorString(cupsLastError());
}

// `text` in quotes, as a line may show it. Both append to one string: GCC 12
// at -O3 warns falsely (-Wrestrict) on a literal added in front of a
// temporary string.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(ShownText(text));
  quoted += '"';
  return quoted;
}

std::string Seconds(milliseconds span) {
  std::string text = std::to_string(span.count() / 1000);
  if (span.count() % 1000 != 0) {
    text += '.';
    text += std::to_string(span.count() % 1000 / 100);
  }
  text += " s";
  return text;
}

int Msec(milliseconds span) {
  return static_cast<int>(std::clamp<milliseconds::rep>(span.count(), 1, INT_MAX));
}

bool IsPrinterUri(std::string_view text) {
  return text.rfind("ipp://", 0) == 0 || text.rfind("ipps://", 0) == 0;
}

const char* FormatOf(const void* data, std::size_t length) {
  const std::string_view head(static_cast<const char*>(data), length);
  if (head.substr(0, 5) == "%PDF-") return kPdf;
  if (head.substr(0, 4) == "%!PS") return "application/postscript";
  return "application/octet-stream";
}

template <typename Result>
Result OutOfMemory() noexcept {
  Result result;
  result.status = CupsStatus::kInternal;
  try {
    result.error = "out of memory";
  } catch (...) {
    // The status alone must do.
  }
  return result;
}

}  // namespace

std::string IppName(std::string_view in) {
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    const std::size_t len = c < 0x80                 ? 1
                            : c >= 0xC2 && c <= 0xDF ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
    bool valid = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      valid = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    }
    if (valid && len > 2) {
      // Overlong forms, surrogates and code points past U+10FFFF.
      const auto c1 = static_cast<unsigned char>(in[i + 1]);
      valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0) &&
              !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    std::string_view piece = valid ? in.substr(i, len) : "?";
    if (valid && len == 1 && (c < 0x20 || c == 0x7F)) piece = " ";
    if (out.size() + piece.size() > kMaxNameBytes) break;
    out += piece;
    i += valid ? len : 1;
  }
  return out;
}

std::string FormatRequestId(std::string_view destination, int job_id) {
  return "request id is " + std::string(destination) + "-" + std::to_string(job_id) +
         " (1 file(s))";
}

struct CupsTarget::Impl {
  CupsBounds bounds;
  Http http;
  std::unique_ptr<cups_dest_t, FreeDest> dest;
  std::unique_ptr<cups_dinfo_t, FreeInfo> info;
  bool printer = false;  // reached by URI
  std::string host;      // the print server's, to cancel over a new connection
  int port = 0;
  std::string address;    // the print server's or the printer's HOST:PORT, as shown
  std::string uri;        // the printer's, as sent: with no credentials
  std::string shown_uri;  // the printer's, as shown: with the user at most
  Credentials credentials;
  std::string secret_as_written;  // the password as the URI spelt it
  std::string name;
  std::string peer;
  std::string where;     // the queue and its server, or the printer
  std::string resource;  // where the destination takes its requests
  bool stopped = false;
  std::string state_message;
  int job_id = 0;      // created and not yet finished: cancelled if the job fails
  JobOptions options;  // checked and completed at Open
  // Last, so that it lets go of the connection's socket before it closes.
  std::unique_ptr<PeerWatch> watch;

  CupsResult Open(std::string_view requested);
  CupsResult FindQueue(std::string_view requested, Clock::time_point deadline);
  CupsResult FindPrinter(std::string_view uri);
  CupsResult ReadState(Clock::time_point deadline);
  CupsResult CheckPdf(Clock::time_point deadline);
  CupsResult CheckOptions();
  CupsJobResult Submit(const void* data, std::size_t length, std::string_view job_name);
  ipp_status_t CreateJob(const char* title, Clock::time_point deadline);
  CupsJobResult NotCreated(ipp_status_t created, milliseconds bound);
  CupsJobResult Send(const void* data, std::size_t length, const char* title,
                     Clock::time_point deadline, milliseconds bound);
  void Cancel() noexcept;

  void Reset() noexcept {
    if (watch) watch->Stop();
    *this = Impl();
  }
  void Watch(Clock::time_point deadline) {
    if (!watch) watch = std::make_unique<PeerWatch>();
    watch->Start(http.get(), bounds.wait, deadline);
  }
  bool WatchEnded() const noexcept { return watch && watch->ended(); }
  bool PastDeadline() const noexcept { return watch && watch->past_deadline(); }
  bool WentQuiet() const noexcept { return watch && watch->went_quiet(); }

  // A new connection to the print server, or to the printer (`at` gets
  // where it takes requests).
  http_t* Connect(milliseconds bound, char* at = nullptr, std::size_t at_size = 0) const {
    if (printer) {
      return cupsConnectDest(dest.get(), CUPS_DEST_FLAGS_DEVICE, Msec(bound), nullptr, at, at_size,
                             nullptr, nullptr);
    }
    return httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, Msec(bound),
                        nullptr);
  }

  // Closes what is open, and says why.
  CupsResult Refuse(CupsStatus status, std::string text) {
    Reset();
    return {status, std::move(text)};
  }
  CupsJobResult Fail(CupsStatus status, std::string text) {
    Cancel();
    Reset();
    return {status, 0, std::move(text)};
  }

  // Why the last request failed when no answer of the peer's says it: the
  // watch ended it, nothing answered, the answer was no IPP or was cut
  // off, or the peer wants credentials. `what` is what was being done.
  std::optional<CupsResult> BrokenExchange(const std::string& what, milliseconds bound) const {
    if (PastDeadline()) {
      return CupsResult{
          CupsStatus::kTimedOut,
          what + ": " + peer + " did not finish within the bound of " + Seconds(bound)};
    }
    if (WentQuiet()) {
      return CupsResult{CupsStatus::kServerUnreachable,
                        what + ": " + peer + " did not answer within " + Seconds(bounds.wait)};
    }
    if (watch && watch->sent_too_much()) {
      return CupsResult{CupsStatus::kRefused, what + ": " + peer + " sent more than " +
                                                  std::to_string(PeerWatch::kMaxAnswerBytes >> 20) +
                                                  " MB, more than any answer holds"};
    }
    if (watch && watch->reconnected_too_often()) {
      return CupsResult{
          CupsStatus::kRefused,
          what + ": " + peer + " answered request after request with nothing that could be read"};
    }
    const ipp_status_t last = cupsLastError();
    if (last == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED ||
        last == IPP_STATUS_ERROR_NOT_AUTHENTICATED) {
      std::string text = what + ": " + peer;
      if (!printer) {
        text +=
            " asks for a user name and password, which this device gives only to a printer "
            "by its URI";
      } else if (credentials.password.empty()) {
        text +=
            " asks for a user name and password; give them in the URI "
            "(ipp://USER:PASSWORD@HOST/...)";
      } else {
        text += " refused the user name and password of its URI";
      }
      return CupsResult{CupsStatus::kRefused, text};
    }
    if (!http || httpGetStatus(http.get()) != HTTP_STATUS_ERROR) return std::nullopt;
    const int error = httpError(http.get());
    const bool closed = httpGetFd(http.get()) < 0;
    if (error == EINVAL) {
      // libcups closes the connection when the answer ends early.
      return closed ? CupsResult{CupsStatus::kTransferFailed,
                                 what + ": the answer of " + peer + " was cut off part way"}
                    : CupsResult{CupsStatus::kRefused,
                                 what + ": the answer of " + peer + " is not IPP"};
    }
    if (error == 0) {
      return CupsResult{CupsStatus::kRefused, what + ": the answer of " + peer + " is not HTTP"};
    }
    if (error == EPIPE || error == ECONNRESET) {
      return CupsResult{CupsStatus::kTransferFailed,
                        what + ": " + peer + " closed the connection without an answer"};
    }
    if (printer && closed &&
        (error == ECONNREFUSED || error == EHOSTDOWN || error == EHOSTUNREACH ||
         error == ENETUNREACH)) {
      return CupsResult{CupsStatus::kServerUnreachable, "no printer answers at " + address};
    }
    return std::nullopt;
  }

  // Why the last request failed: a broken exchange, else the peer's answer.
  CupsStatus StatusOfLastError() const {
    if (const auto broken = BrokenExchange({}, bounds.fixed)) return broken->status;
    switch (cupsLastError()) {
      case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return CupsStatus::kNotAccepting;
      case IPP_STATUS_ERROR_NOT_FOUND:
        return CupsStatus::kNotFound;
      case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return CupsStatus::kUnsupported;
      case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return CupsStatus::kServerUnreachable;
      default:
        return CupsStatus::kRefused;
    }
  }
  // A text of the peer's as a message may show it.
  std::string FromPeer(std::string_view text) const {
    return ShownText(WithoutSecret(WithoutSecret(text, credentials.password), secret_as_written));
  }
  std::string LastError() const { return FromPeer(devices::LastError()); }

  std::string TextOfLastError(const std::string& what, milliseconds bound) const {
    if (auto broken = BrokenExchange(what, bound)) return std::move(broken->error);
    return what + ": " + LastError();
  }
  CupsResult Failed(const std::string& what) {
    return Refuse(StatusOfLastError(), TextOfLastError(what, bounds.fixed));
  }
};

CupsResult CupsTarget::Impl::Open(std::string_view requested) {
  if (requested.find('\0') != std::string_view::npos) {
    return {CupsStatus::kInvalidArgument, "destination name contains a NUL byte"};
  }
  const auto deadline = Clock::now() + bounds.fixed;
  CupsResult result;
  if (IsPrinterUri(requested)) {
    result = FindPrinter(requested);
  } else if (requested.find("://") != std::string_view::npos) {
    result = {CupsStatus::kInvalidArgument,
              Quoted(requested) +
                  " is not a printer URI this device takes (ipp:// or ipps://); a printer found "
                  "by DNS-SD needs a queue on a print server"};
  } else {
    result = FindQueue(requested, deadline);
  }
  if (!result.ok()) return result;
  where = printer ? peer : "destination " + Quoted(name) + " on " + peer;
  result = ReadState(deadline);
  if (!result.ok()) return result;
  result = CheckPdf(deadline);
  if (!result.ok()) return result;
  return CheckOptions();
}

CupsResult CupsTarget::Impl::FindQueue(std::string_view requested, Clock::time_point deadline) {
  // "queue/instance", split at the last '/' as lp does.
  std::string want(requested);
  std::string instance;
  if (const auto slash = want.rfind('/'); slash != std::string::npos) {
    instance = want.substr(slash + 1);
    want.resize(slash);
    if (want.empty()) {
      return {CupsStatus::kInvalidArgument,
              "destination name " + Quoted(requested) + " has no queue part"};
    }
  }
  // Connect exactly to cupsServer()/ippPort(): libcups compares the
  // connection's host with cupsServer() and otherwise treats it as a direct
  // connection to a printer, which breaks destination lookups.
  const char* server = cupsServer();
  if (server == nullptr || *server == '\0') {
    return {CupsStatus::kServerUnreachable, "no print server is configured (CUPS_SERVER)"};
  }
  host = server;
  port = ippPort();
  address = ShownText(host[0] == '/' ? host : host + ":" + std::to_string(port));
  peer = "print server " + address;
  http.reset(Connect(std::min(bounds.wait, bounds.fixed)));
  if (!http) {
    return Refuse(CupsStatus::kServerUnreachable,
                  "no print server answers at " + address +
                      "; point CUPS_SERVER at one (HOST:PORT) or start cupsd");
  }
  Watch(deadline);

  DestList list;
  list.count = cupsGetDests2(http.get(), &list.dests);
  const ipp_status_t listed = cupsLastError();
  const bool none =
      list.count == 0 && listed > IPP_STATUS_OK_CONFLICTING && listed != IPP_STATUS_ERROR_NOT_FOUND;
  if (WatchEnded() || (none && BrokenExchange({}, bounds.fixed))) {
    return Failed("cannot list the destinations");
  }
  if (none) {
    return Refuse(CupsStatus::kRefused,
                  peer + " refused the request for its destinations: " + LastError());
  }
  cups_dest_t* found =
      cupsGetDest(want.empty() ? nullptr : want.c_str(),
                  instance.empty() ? nullptr : instance.c_str(), list.count, list.dests);
  if (found == nullptr) {
    return Refuse(CupsStatus::kNotFound, requested.empty() ? "no default destination on " + peer
                                                           : "destination " + Quoted(requested) +
                                                                 " does not exist on " + peer);
  }
  const char* type = cupsGetOption("printer-type", found->num_options, found->options);
  if (type != nullptr && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_DISCOVERED) != 0) {
    return Refuse(CupsStatus::kNotFound, "destination " + Quoted(found->name) +
                                             " was only found by DNS-SD and has no queue on " +
                                             peer);
  }
  cups_dest_t* copy = nullptr;
  if (cupsCopyDest(found, 0, &copy) != 1 || copy == nullptr) {
    return Refuse(CupsStatus::kInternal, "out of memory");
  }
  dest.reset(copy);
  name = dest->name != nullptr ? dest->name : "";
  resource = "/printers/" + name;
  return {};
}

CupsResult CupsTarget::Impl::FindPrinter(std::string_view printer_uri) {
  printer = true;
  std::optional<PrinterUri> split = SplitPrinterUri(printer_uri);
  if (!split) {
    return Refuse(CupsStatus::kInvalidArgument, Quoted(printer_uri) + " is not a printer URI");
  }
  uri = std::move(split->sent);
  shown_uri = ShownText(split->shown);
  credentials.user = std::move(split->user);
  credentials.password = std::move(split->password);
  secret_as_written = std::move(split->password_as_written);
  address = ShownText(split->address);
  peer = "printer " + shown_uri;
  dest.reset(cupsGetDestWithURI(nullptr, uri.c_str()));
  if (!dest) {
    return Refuse(CupsStatus::kInvalidArgument,
                  "\"" + shown_uri + "\" is not a printer URI: " + LastError());
  }
  name = dest->name != nullptr ? dest->name : "";
  char at[1024] = "";
  http.reset(Connect(std::min(bounds.wait, bounds.fixed), at, sizeof at));
  if (!http) {
    return Refuse(CupsStatus::kServerUnreachable, "no printer answers at " + address);
  }
  resource = *at != '\0' ? at : "/";
  return {};
}

// Accepting, stopped and why, from the destination itself: the reason an
// operator gave (cupsreject -r, cupsdisable -r) is only in its attributes.
CupsResult CupsTarget::Impl::ReadState(Clock::time_point deadline) {
  const char* listed = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  const std::string target = printer             ? uri
                             : listed != nullptr ? listed
                                                 : "ipp://localhost/printers/" + name;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  if (request == nullptr) return Refuse(CupsStatus::kInternal, "out of memory");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, target.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state",
                                        "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                kWanted);
  Watch(deadline);
  const std::unique_ptr<ipp_t, FreeIpp> answer(
      cupsDoRequest(http.get(), request, resource.c_str()));
  if (!answer || !IppOk(cupsLastError())) return Failed("cannot query " + where);

  const char* message = ippGetString(
      ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT), 0, nullptr);
  if (message != nullptr) state_message = FromPeer(message);
  ipp_attribute_t* accepting =
      ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting != nullptr && !ippGetBoolean(accepting, 0)) {
    std::string text = (printer ? peer : "destination " + Quoted(name)) + " is not accepting jobs";
    if (!state_message.empty()) text += " (" + state_message + ")";
    return Refuse(CupsStatus::kNotAccepting, text);
  }
  stopped = ippGetInteger(ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM), 0) ==
            IPP_PSTATE_STOPPED;
  return {};
}

CupsResult CupsTarget::Impl::CheckPdf(Clock::time_point deadline) {
  Watch(deadline);
  info.reset(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) return Failed("cannot query " + where);
  if (cupsCheckDestSupported(http.get(), dest.get(), info.get(), "document-format", kPdf)) {
    return {};
  }
  std::string text = where + " does not take PDF (application/pdf)";
  if (printer) {
    text += "; a queue on a print server converts for it: lpadmin -p NAME -v " + shown_uri +
            " -m everywhere -E";
  }
  return Refuse(CupsStatus::kUnsupported, text);
}

// From what CheckPdf fetched: no request of its own.
CupsResult CupsTarget::Impl::CheckOptions() {
  std::string refused = CheckJobOptions(http.get(), dest.get(), info.get(), where, &options);
  if (refused.empty()) return {};
  return Refuse(CupsStatus::kUnsupported, std::move(refused));
}

ipp_status_t CupsTarget::Impl::CreateJob(const char* title, Clock::time_point deadline) {
  bool told = false;
  for (;;) {
    Watch(deadline);
    job_id = 0;
    const ipp_status_t created = cupsCreateDestJob(http.get(), dest.get(), info.get(), &job_id,
                                                   title, options.count(), options.options());
    // libcups also says service-unavailable when it cannot reach the peer:
    // only an answer that came over HTTP means "busy".
    const bool answered = httpGetStatus(http.get()) == HTTP_STATUS_OK;
    if (!IppBusy(created) || !answered || WatchEnded()) return created;
    if (Clock::now() + kBusyPause >= deadline) return created;
    if (!told && bounds.on_busy) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      bounds.on_busy(where + " is busy (" + LastError() + "); trying again for up to " +
                     Seconds(left));
      told = true;
    }
    std::this_thread::sleep_for(kBusyPause);
  }
}

CupsJobResult CupsTarget::Impl::NotCreated(ipp_status_t created, milliseconds bound) {
  CupsJobResult result{StatusOfLastError(), 0,
                       TextOfLastError("cannot create a job on " + where, bound)};
  if (IppOk(created)) result = {CupsStatus::kRefused, 0, peer + " created a job with no id"};
  if (IppBusy(created) && httpGetStatus(http.get()) == HTTP_STATUS_OK && !WatchEnded()) {
    result.error += " (still busy at the bound of " + Seconds(bound) + ")";
  }
  Cancel();
  if (WatchEnded()) http.reset();  // the peer may still answer the old request
  return result;
}

CupsJobResult CupsTarget::Impl::Send(const void* data, std::size_t length, const char* title,
                                     Clock::time_point deadline, milliseconds bound) {
  const std::string job = "job " + std::to_string(job_id);
  Watch(deadline);
  if (cupsStartDestDocument(http.get(), dest.get(), info.get(), job_id, title,
                            FormatOf(data, length), 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
    // An early answer may be waiting unread; it says why.
    if (!WatchEnded()) ippDelete(cupsGetResponse(http.get(), resource.c_str()));
    return Fail(StatusOfLastError(), TextOfLastError("cannot start the document of " + job, bound));
  }
  const auto* bytes = static_cast<const char*>(data);
  std::size_t sent = 0;
  int lost_errno = 0;
  while (sent < length) {
    const std::size_t chunk = std::min(kChunkSize, length - sent);
    if (Clock::now() >= deadline ||
        cupsWriteRequestData(http.get(), bytes + sent, chunk) != HTTP_STATUS_CONTINUE) {
      lost_errno = httpError(http.get());
      break;
    }
    sent += chunk;
    if (bounds.on_sent) bounds.on_sent(sent);
  }
  if (sent < length && Clock::now() >= deadline) {
    return Fail(CupsStatus::kTimedOut, peer + " did not take the document of " + job +
                                           " within the bound of " + Seconds(bound));
  }
  if (sent < length && WentQuiet()) {
    return Fail(CupsStatus::kServerUnreachable,
                peer + " stopped taking the document of " + job + " for " + Seconds(bounds.wait));
  }
  if (sent < length && WatchEnded()) {
    if (auto broken = BrokenExchange(peer + " did not take the document of " + job, bound)) {
      return Fail(broken->status, std::move(broken->error));
    }
  }
  // Also after a failed write: an answer from the peer says why.
  const ipp_status_t finished = cupsFinishDestDocument(http.get(), dest.get(), info.get());
  if (sent == length && IppOk(finished)) return {CupsStatus::kOk, std::exchange(job_id, 0), {}};
  const ipp_status_t why = cupsLastError();
  const bool answered = !WatchEnded() && why != IPP_STATUS_ERROR_INTERNAL &&
                        why != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && !IppOk(why);
  if (sent < length && !answered) {
    std::string text = "lost the connection to " + peer + " while sending the document of " + job;
    if (lost_errno != 0) text += std::string(" (") + std::strerror(lost_errno) + ")";
    return Fail(CupsStatus::kTransferFailed, text);
  }
  return Fail(StatusOfLastError(),
              TextOfLastError(peer + " did not take the document of " + job, bound));
}

CupsJobResult CupsTarget::Impl::Submit(const void* data, std::size_t length,
                                       std::string_view job_name) {
  if (!http || !dest || !info) return {CupsStatus::kInvalidArgument, 0, "no destination is open"};
  if (data == nullptr || length == 0) {
    return {CupsStatus::kInvalidArgument, 0, "the document is empty"};
  }
  const milliseconds bound =
      bounds.fixed +
      milliseconds(length / std::max<std::size_t>(bounds.bytes_per_second, 1) * 1000);
  const auto deadline = Clock::now() + bound;
  const std::string title = IppName(job_name);
  const char* title_or_null = title.empty() ? nullptr : title.c_str();
  const ipp_status_t created = CreateJob(title_or_null, deadline);
  if (!IppOk(created) || job_id <= 0) return NotCreated(created, bound);
  return Send(data, length, title_or_null, deadline, bound);
}

// Over a connection of its own: the job's may be stuck mid-document. A
// printer gets cupsCancelDestJob: cupsCancelJob2 would name a print
// server's job URI, which the printer does not know.
void CupsTarget::Impl::Cancel() noexcept {
  if (job_id <= 0 || !dest) return;
  // Reset, not closed: a printer takes a document that ends in a plain
  // close as complete, and would print what it got so far.
  if (http && httpGetFd(http.get()) >= 0) {
    const linger reset{1, 0};
    setsockopt(httpGetFd(http.get()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  if (watch) watch->Stop();
  http.reset();
  const Http fresh(Connect(bounds.cancel));
  if (fresh) {
    PeerWatch cancel_watch;
    cancel_watch.Start(fresh.get(), bounds.cancel, Clock::now() + bounds.cancel);
    if (printer) {
      cupsCancelDestJob(fresh.get(), dest.get(), job_id);
    } else {
      cupsCancelJob2(fresh.get(), name.c_str(), job_id, 1);  // purged: no history entry
    }
  }
  job_id = 0;
}

CupsTarget::CupsTarget() : impl_(std::make_unique<Impl>()) {}
CupsTarget::~CupsTarget() = default;

CupsResult CupsTarget::Open(std::string_view destination, CupsBounds bounds,
                            JobOptions options) noexcept {
  try {
    impl_->Reset();
    impl_->bounds = std::move(bounds);
    impl_->options = std::move(options);
    PasswordFromUri password(impl_->credentials);
    CupsResult result = impl_->Open(destination);
    // No request is in flight between calls: the watch sleeps until the next.
    if (impl_->watch) impl_->watch->Stop();
    return result;
  } catch (...) {
    impl_->Reset();
    return OutOfMemory<CupsResult>();
  }
}

CupsJobResult CupsTarget::Submit(const void* data, std::size_t length,
                                 std::string_view job_name) noexcept {
  try {
    PasswordFromUri password(impl_->credentials);
    CupsJobResult result = impl_->Submit(data, length, job_name);
    if (impl_->watch) impl_->watch->Stop();
    return result;
  } catch (...) {
    impl_->Cancel();  // a job created before memory ran out is not left behind
    impl_->Reset();
    return OutOfMemory<CupsJobResult>();
  }
}

void CupsTarget::Close() noexcept {
  impl_->Reset();
}

bool CupsTarget::is_printer() const noexcept {
  return impl_->printer;
}
const std::string& CupsTarget::name() const noexcept {
  return impl_->name;
}
const std::string& CupsTarget::peer() const noexcept {
  return impl_->peer;
}
bool CupsTarget::is_stopped() const noexcept {
  return impl_->stopped;
}
const std::string& CupsTarget::state_message() const noexcept {
  return impl_->state_message;
}

}  // namespace devices
