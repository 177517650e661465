#include "linux/devices/cups_client.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace devices {
namespace {

constexpr std::size_t kMaxIppNameBytes = 255;  // IPP nameWithoutLanguage limit.

struct DestsDeleter {
  void operator()(cups_dest_t* dest) const noexcept { cupsFreeDests(1, dest); }
};
struct InfoDeleter {
  void operator()(cups_dinfo_t* info) const noexcept { cupsFreeDestInfo(info); }
};
struct HttpDeleter {
  void operator()(http_t* http) const noexcept { httpClose(http); }
};

// A list from cupsGetDests2, freed with its own count.
struct DestList {
  DestList() = default;
  ~DestList() {
    if (dests != nullptr) cupsFreeDests(count, dests);
  }
  DestList(const DestList&) = delete;
  DestList& operator=(const DestList&) = delete;

  int count = 0;
  cups_dest_t* dests = nullptr;
};

// libcups asks for a password through a per-thread callback whose default
// reads the terminal. Refuse instead while our calls run, so a server that
// wants credentials fails the request rather than blocking on a prompt.
const char* RefusePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

class NoPasswordPrompt {
 public:
  NoPasswordPrompt() noexcept { cupsSetPasswordCB2(RefusePassword, nullptr); }
  ~NoPasswordPrompt() { cupsSetPasswordCB2(nullptr, nullptr); }  // libcups default
  NoPasswordPrompt(const NoPasswordPrompt&) = delete;
  NoPasswordPrompt& operator=(const NoPasswordPrompt&) = delete;
};

bool IppOk(ipp_status_t status) noexcept {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::string LastError() {
  const char* text = cupsLastErrorString();
  if (text != nullptr && *text != '\0') return text;
  return ippErrorString(cupsLastError());
}

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out.append(text.data(), text.size());
  out += '"';
  return out;
}

// Valid UTF-8, no control characters, at most kMaxIppNameBytes: what the
// scheduler accepts for job-name/document-name. Anything else is replaced.
std::string SanitizeIppName(std::string_view in) {
  std::string out;
  out.reserve(std::min(in.size(), kMaxIppNameBytes));
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    std::size_t len = 0;
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
    }
    bool valid = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      valid = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    }
    if (valid && len == 3) {
      const auto c1 = static_cast<unsigned char>(in[i + 1]);
      valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);  // overlong, surrogate
    } else if (valid && len == 4) {
      const auto c1 = static_cast<unsigned char>(in[i + 1]);
      valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);  // overlong, > U+10FFFF
    }
    std::string_view piece = valid ? in.substr(i, len) : std::string_view("?");
    if (valid && len == 1 && (c < 0x20 || c == 0x7F)) piece = " ";
    if (out.size() + piece.size() > kMaxIppNameBytes) break;
    out.append(piece.data(), piece.size());
    i += valid ? len : 1;
  }
  return out;
}

int ClampMsec(std::chrono::milliseconds timeout) noexcept {
  if (timeout.count() <= 0) timeout = CupsTarget::kDefaultTimeout;
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX));
}

}  // namespace

struct CupsTarget::Impl {
  std::unique_ptr<http_t, HttpDeleter> http;
  std::unique_ptr<cups_dest_t, DestsDeleter> dest;
  std::unique_ptr<cups_dinfo_t, InfoDeleter> info;
  std::string name;
  std::string instance;
  std::string server;
  bool stopped = false;
  bool timed_out = false;  // Set by the libcups timeout callback.
  int timeout_msec = 0;

  // Returning 0 makes libcups give up the current wait instead of retrying.
  // One libcups call may send several requests (cupsGetDests2 does); once a
  // wait timed out, the rest fail fast instead of each waiting in full.
  static int OnTimeout(http_t* connection, void* user_data) {
    static_cast<Impl*>(user_data)->timed_out = true;
    httpSetTimeout(connection, 0.001, &Impl::OnTimeout, user_data);
    return 0;
  }

  void ArmTimeout() noexcept {
    timed_out = false;
    httpSetTimeout(http.get(), timeout_msec / 1000.0, &Impl::OnTimeout, this);
  }

  void Reset() noexcept {
    info.reset();
    dest.reset();
    http.reset();
    name.clear();
    instance.clear();
    server.clear();
    stopped = false;
    timed_out = false;
    timeout_msec = 0;
  }

  // Status for the last failed libcups request on this connection.
  CupsStatus StatusForLastError() const noexcept {
    if (timed_out) return CupsStatus::kServerUnreachable;
    switch (cupsLastError()) {
      case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return CupsStatus::kNotAccepting;
      case IPP_STATUS_ERROR_NOT_FOUND:
        return CupsStatus::kNotFound;
      case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return CupsStatus::kServerUnreachable;
      default:
        return CupsStatus::kRefused;
    }
  }

  std::string ErrorText(const std::string& what) const {
    if (timed_out) {
      return what + ": CUPS server " + server + " did not answer within " +
             std::to_string(timeout_msec) + " ms";
    }
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
      return what + ": CUPS server " + server + " is unavailable (" + LastError() + ")";
    }
    return what + ": " + LastError();
  }

  CupsResult Open(std::string_view requested, std::chrono::milliseconds timeout);
  CupsJobResult Submit(const void* data, std::size_t length, std::string_view job_name);
  void CancelAndPurge(int job_id) noexcept;
};

CupsResult CupsTarget::Impl::Open(std::string_view requested, std::chrono::milliseconds timeout) {
  Reset();
  if (requested.find('\0') != std::string_view::npos) {
    return {CupsStatus::kInvalidArgument, "destination name contains a NUL byte"};
  }
  // "queue/instance", split at the last '/' as lp does.
  std::string want_name(requested);
  std::string want_instance;
  if (const auto slash = want_name.rfind('/'); slash != std::string::npos) {
    want_instance = want_name.substr(slash + 1);
    want_name.resize(slash);
    if (want_name.empty()) {
      return {CupsStatus::kInvalidArgument,
              "destination name " + Quoted(requested) + " has no queue part"};
    }
  }

  timeout_msec = ClampMsec(timeout);
  NoPasswordPrompt no_prompt;

  // Connect exactly to cupsServer()/ippPort(): libcups compares the
  // connection's host with cupsServer() and otherwise treats it as a direct
  // connection to a printer device, which breaks destination lookups.
  const char* host = cupsServer();
  const int port = ippPort();
  if (host == nullptr || *host == '\0') {
    return {CupsStatus::kServerUnreachable, "no CUPS server configured"};
  }
  server = host[0] == '/' ? std::string(host) : std::string(host) + ":" + std::to_string(port);

  errno = 0;
  http.reset(
      httpConnect2(host, port, nullptr, AF_UNSPEC, cupsEncryption(), 1, timeout_msec, nullptr));
  if (!http) {
    const int saved_errno = errno;
    std::string detail = LastError();
    if ((detail.empty() || detail == ippErrorString(IPP_STATUS_OK)) && saved_errno != 0) {
      detail = std::strerror(saved_errno);
    }
    CupsResult result{CupsStatus::kServerUnreachable,
                      "cannot connect to CUPS server " + server + ": " + detail};
    Reset();
    return result;
  }
  ArmTimeout();

  DestList list;
  list.count = cupsGetDests2(http.get(), &list.dests);
  if (timed_out || (list.count == 0 && cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)) {
    CupsResult result{CupsStatus::kServerUnreachable,
                      ErrorText("cannot list destinations on CUPS server " + server)};
    Reset();
    return result;
  }

  cups_dest_t* found =
      cupsGetDest(want_name.empty() ? nullptr : want_name.c_str(),
                  want_instance.empty() ? nullptr : want_instance.c_str(), list.count, list.dests);
  if (found == nullptr) {
    CupsResult result{CupsStatus::kNotFound, requested.empty()
                                                 ? "no default destination on CUPS server " + server
                                                 : "destination " + Quoted(requested) +
                                                       " does not exist on CUPS server " + server};
    Reset();
    return result;
  }

  const char* type = cupsGetOption("printer-type", found->num_options, found->options);
  if (type != nullptr && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_DISCOVERED) != 0) {
    CupsResult result{CupsStatus::kNotFound, "destination " + Quoted(found->name) +
                                                 " was only discovered on the network and has "
                                                 "no queue on CUPS server " +
                                                 server};
    Reset();
    return result;
  }

  cups_dest_t* copy = nullptr;
  if (cupsCopyDest(found, 0, &copy) != 1 || copy == nullptr) {
    if (copy != nullptr) cupsFreeDests(1, copy);
    Reset();
    return {CupsStatus::kInternal, "out of memory copying the destination"};
  }
  dest.reset(copy);
  name = dest->name != nullptr ? dest->name : "";
  instance = dest->instance != nullptr ? dest->instance : "";

  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) {
    std::string text = "destination " + Quoted(name) + " is not accepting jobs";
    const char* reason = cupsGetOption("printer-state-message", dest->num_options, dest->options);
    if (reason != nullptr && *reason != '\0') text += std::string(" (") + reason + ")";
    Reset();
    return {CupsStatus::kNotAccepting, text};
  }
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  stopped = state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED;

  info.reset(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) {
    CupsResult result{StatusForLastError(), ErrorText("cannot query destination " + Quoted(name) +
                                                      " on CUPS server " + server)};
    Reset();
    return result;
  }
  return {CupsStatus::kOk, {}};
}

void CupsTarget::Impl::CancelAndPurge(int job_id) noexcept {
  if (timed_out || !http || job_id <= 0) return;  // Another wait would only time out too.
  // Cancel-Job with purge-job, so the job leaves no history entry behind.
  cupsCancelJob2(http.get(), name.c_str(), job_id, 1);
}

CupsJobResult CupsTarget::Impl::Submit(const void* data, std::size_t length,
                                       std::string_view job_name) {
  if (!http || !dest || !info) {
    return {CupsStatus::kInvalidArgument, 0, "no destination is open"};
  }
  if (data == nullptr || length == 0) {
    return {CupsStatus::kInvalidArgument, 0, "the document is empty"};
  }
  ArmTimeout();
  NoPasswordPrompt no_prompt;

  const std::string title = SanitizeIppName(job_name);
  const char* title_or_null = title.empty() ? nullptr : title.c_str();
  const std::string format(SniffDocumentFormat(data, length));

  int job_id = 0;
  const ipp_status_t created =
      cupsCreateDestJob(http.get(), dest.get(), info.get(), &job_id, title_or_null, 0, nullptr);
  if (!IppOk(created)) {
    CupsJobResult result{StatusForLastError(), 0,
                         ErrorText("cannot create a job on " + Quoted(name))};
    CancelAndPurge(job_id);
    return result;
  }
  if (job_id <= 0) {
    return {CupsStatus::kRefused, 0,
            "cannot create a job on " + Quoted(name) + ": the server returned no job id"};
  }

  if (cupsStartDestDocument(http.get(), dest.get(), info.get(), job_id, title_or_null,
                            format.c_str(), 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
    // An early answer from the server may still be unread; it says why.
    if (!timed_out) ippDelete(cupsGetResponse(http.get(), "/"));
    CupsJobResult result{StatusForLastError(), 0,
                         ErrorText("cannot start the document of job " + std::to_string(job_id))};
    CancelAndPurge(job_id);
    return result;
  }

  const auto* bytes = static_cast<const char*>(data);
  bool write_failed = false;
  for (std::size_t offset = 0; offset < length;) {
    const std::size_t chunk = std::min(kChunkSize, length - offset);
    if (cupsWriteRequestData(http.get(), bytes + offset, chunk) != HTTP_STATUS_CONTINUE) {
      write_failed = true;
      break;
    }
    offset += chunk;
  }
  if (write_failed && timed_out) {
    CupsJobResult result{CupsStatus::kServerUnreachable, 0,
                         ErrorText("cannot send the document of job " + std::to_string(job_id))};
    return result;
  }

  // Also after a failed write: the server's answer says why.
  const ipp_status_t finished = cupsFinishDestDocument(http.get(), dest.get(), info.get());
  if (write_failed || !IppOk(finished)) {
    CupsJobResult result{write_failed ? CupsStatus::kTransferFailed : StatusForLastError(), 0,
                         ErrorText("cannot send the document of job " + std::to_string(job_id))};
    if (timed_out) result.status = CupsStatus::kServerUnreachable;
    CancelAndPurge(job_id);
    return result;
  }
  return {CupsStatus::kOk, job_id, {}};
}

namespace {

template <typename Result>
Result Failure(CupsStatus status, const char* text) noexcept {
  Result result;
  result.status = status;
  try {
    result.error = text;
  } catch (...) {
    // Out of memory: the status alone must do.
  }
  return result;
}

}  // namespace

CupsTarget::CupsTarget() noexcept = default;
CupsTarget::~CupsTarget() = default;
CupsTarget::CupsTarget(CupsTarget&& other) noexcept = default;
CupsTarget& CupsTarget::operator=(CupsTarget&& other) noexcept = default;

CupsResult CupsTarget::Open(std::string_view name, std::chrono::milliseconds timeout) noexcept {
  try {
    if (!impl_) impl_ = std::make_unique<Impl>();
    return impl_->Open(name, timeout);
  } catch (const std::bad_alloc&) {
    if (impl_) impl_->Reset();
    return Failure<CupsResult>(CupsStatus::kInternal, "out of memory");
  } catch (...) {
    if (impl_) impl_->Reset();
    return Failure<CupsResult>(CupsStatus::kInternal, "unexpected error opening the destination");
  }
}

CupsJobResult CupsTarget::Submit(const void* data, std::size_t length,
                                 std::string_view job_name) noexcept {
  try {
    if (!impl_)
      return Failure<CupsJobResult>(CupsStatus::kInvalidArgument, "no destination is open");
    return impl_->Submit(data, length, job_name);
  } catch (const std::bad_alloc&) {
    return Failure<CupsJobResult>(CupsStatus::kInternal, "out of memory");
  } catch (...) {
    return Failure<CupsJobResult>(CupsStatus::kInternal, "unexpected error submitting the job");
  }
}

void CupsTarget::Close() noexcept {
  if (impl_) impl_->Reset();
}

bool CupsTarget::is_open() const noexcept {
  return impl_ && impl_->http && impl_->info;
}

namespace {
const std::string& EmptyString() noexcept {
  static const std::string empty;
  return empty;
}
}  // namespace

const std::string& CupsTarget::name() const noexcept {
  return impl_ ? impl_->name : EmptyString();
}

const std::string& CupsTarget::instance() const noexcept {
  return impl_ ? impl_->instance : EmptyString();
}

const std::string& CupsTarget::server() const noexcept {
  return impl_ ? impl_->server : EmptyString();
}

bool CupsTarget::is_stopped() const noexcept {
  return impl_ && impl_->stopped;
}

const char* CupsStatusName(CupsStatus status) noexcept {
  switch (status) {
    case CupsStatus::kOk:
      return "ok";
    case CupsStatus::kInvalidArgument:
      return "invalid-argument";
    case CupsStatus::kServerUnreachable:
      return "server-unreachable";
    case CupsStatus::kNotFound:
      return "not-found";
    case CupsStatus::kNotAccepting:
      return "not-accepting";
    case CupsStatus::kRefused:
      return "refused";
    case CupsStatus::kTransferFailed:
      return "transfer-failed";
    case CupsStatus::kInternal:
      return "internal";
  }
  return "unknown";
}

std::string_view SniffDocumentFormat(const void* data, std::size_t length) noexcept {
  const std::string_view head(static_cast<const char*>(data), data == nullptr ? 0 : length);
  if (head.substr(0, 5) == "%PDF-") return "application/pdf";
  if (head.substr(0, 4) == "%!PS") return "application/postscript";
  return "application/octet-stream";
}

std::string FormatRequestId(std::string_view destination, int job_id) noexcept {
  try {
    std::string line = "request id is ";
    line.append(destination.data(), destination.size());
    line += '-';
    line += std::to_string(job_id);
    line += " (1 file(s))";
    return line;
  } catch (...) {
    return {};
  }
}

}  // namespace devices
