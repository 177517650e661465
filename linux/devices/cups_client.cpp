#include "linux/devices/cups_client.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

namespace devices {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kMaxIppNameBytes = 255;  // IPP nameWithoutLanguage limit.
constexpr const char* kPdf = "application/pdf";
// libcups waits in slices of this length and asks OnSlice whether to go on,
// so a wait ends on time however the peer trickles.
constexpr milliseconds kSlice{200};

struct DestDeleter {
  void operator()(cups_dest_t* dest) const noexcept { cupsFreeDests(1, dest); }
};
struct InfoDeleter {
  void operator()(cups_dinfo_t* info) const noexcept { cupsFreeDestInfo(info); }
};
struct HttpDeleter {
  void operator()(http_t* http) const noexcept { httpClose(http); }
};
struct IppDeleter {
  void operator()(ipp_t* ipp) const noexcept { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpDeleter>;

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
// reads the terminal; a server that wants credentials fails instead.
const char* RefusePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}
class NoPasswordPrompt {
 public:
  NoPasswordPrompt() noexcept { cupsSetPasswordCB2(RefusePassword, nullptr); }
  ~NoPasswordPrompt() { cupsSetPasswordCB2(nullptr, nullptr); }
  NoPasswordPrompt(const NoPasswordPrompt&) = delete;
  NoPasswordPrompt& operator=(const NoPasswordPrompt&) = delete;
};

bool IppOk(ipp_status_t status) noexcept {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}
bool IppBusy(ipp_status_t status) noexcept {
  return status == IPP_STATUS_ERROR_BUSY || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

std::string LastError() {
  const char* text = cupsLastErrorString();
  if (text != nullptr && *text != '\0') return text;
  return ippErrorString(cupsLastError());
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string Seconds(milliseconds span) {
  const long long ms = span.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) text += "." + std::to_string(ms % 1000 / 100);
  return text + " s";
}

int Msec(milliseconds span) noexcept {
  return static_cast<int>(std::clamp<milliseconds::rep>(span.count(), 1, INT_MAX));
}

bool IsPrinterUri(std::string_view text) noexcept {
  return text.rfind("ipp://", 0) == 0 || text.rfind("ipps://", 0) == 0;
}

// Bounds every wait on one connection: each wait by `quiet`, all of them
// together by `deadline`.
class Waits {
 public:
  void Arm(http_t* http, milliseconds quiet, Clock::time_point deadline) noexcept {
    quiet_ = quiet;
    deadline_ = deadline;
    quiet_since_ = last_slice_ = Clock::now();
    quiet_out_ = past_deadline_ = false;
    httpSetTimeout(http, std::chrono::duration<double>(kSlice).count(), &Waits::OnSlice, this);
  }
  bool quiet_out() const noexcept { return quiet_out_; }
  bool past_deadline() const noexcept { return past_deadline_ || Clock::now() >= deadline_; }
  bool ended() const noexcept { return quiet_out_ || past_deadline_; }
  milliseconds quiet() const noexcept { return quiet_; }
  milliseconds left() const noexcept {
    return std::max(milliseconds(1),
                    std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now()));
  }

 private:
  // libcups calls this after each slice without progress; 0 ends the wait.
  // A gap since the last call means bytes came in between: a new wait.
  static int OnSlice(http_t* http, void* user_data) {
    auto* self = static_cast<Waits*>(user_data);
    const auto now = Clock::now();
    if (now - self->last_slice_ > kSlice * 3 / 2) self->quiet_since_ = now - kSlice;
    self->last_slice_ = now;
    if (now >= self->deadline_) self->past_deadline_ = true;
    if (now - self->quiet_since_ >= self->quiet_) self->quiet_out_ = true;
    if (!self->ended()) return 1;
    // One libcups call may send several requests: once a wait ended, the
    // rest end at once instead of each waiting in full.
    httpSetTimeout(http, 0.001, &Waits::OnSlice, user_data);
    return 0;
  }

  milliseconds quiet_{5000};
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point quiet_since_;
  Clock::time_point last_slice_;
  bool quiet_out_ = false;
  bool past_deadline_ = false;
};

}  // namespace

std::string IppName(std::string_view in) {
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

struct CupsTarget::Impl {
  Http http;
  std::unique_ptr<cups_dest_t, DestDeleter> dest;
  std::unique_ptr<cups_dinfo_t, InfoDeleter> info;
  CupsBounds bounds;
  Waits waits;
  bool printer = false;  // reached by URI
  std::string host;      // the print server's, to cancel over a new connection
  int port = 0;
  std::string name;
  std::string peer;
  std::string where;     // the queue and its server, or the printer
  std::string resource;  // where a printer takes its requests
  std::string device_uri;
  bool stopped = false;
  std::string state_message;

  void Reset() noexcept {
    info.reset();
    dest.reset();
    http.reset();
    printer = false;
    host.clear();
    port = 0;
    name.clear();
    peer.clear();
    where.clear();
    resource.clear();
    device_uri.clear();
    stopped = false;
    state_message.clear();
  }

  void Arm(Clock::time_point deadline) noexcept { waits.Arm(http.get(), bounds.wait, deadline); }

  // Why the last request on `http` failed, as status and text.
  CupsStatus StatusOfLastError() const noexcept {
    if (waits.past_deadline()) return CupsStatus::kTimedOut;
    if (waits.quiet_out()) return CupsStatus::kServerUnreachable;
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
  std::string TextOfLastError(const std::string& what, milliseconds bound) const {
    if (waits.past_deadline()) {
      return what + ": " + peer + " did not finish within the bound of " + Seconds(bound);
    }
    if (waits.quiet_out()) {
      return what + ": " + peer + " did not answer within " + Seconds(bounds.wait);
    }
    return what + ": " + LastError();
  }
  CupsResult Failed(const std::string& what, milliseconds bound) {
    CupsResult result{StatusOfLastError(), TextOfLastError(what, bound)};
    Reset();
    return result;
  }

  CupsResult Open(std::string_view requested);
  CupsResult OpenQueue(std::string_view requested, Clock::time_point deadline);
  CupsResult OpenPrinter(std::string_view uri, Clock::time_point deadline);
  CupsResult ReadPrinterState(Clock::time_point deadline);
  CupsJobResult Submit(const void* data, std::size_t length, std::string_view job_name);
  ipp_status_t CreateJob(int* job_id, const char* title, Clock::time_point deadline);
  void Cancel(int job_id) noexcept;
};

CupsResult CupsTarget::Impl::Open(std::string_view requested) {
  if (requested.find('\0') != std::string_view::npos) {
    return {CupsStatus::kInvalidArgument, "destination name contains a NUL byte"};
  }
  NoPasswordPrompt no_prompt;
  const auto deadline = Clock::now() + bounds.fixed;
  CupsResult result;
  if (IsPrinterUri(requested)) {
    result = OpenPrinter(requested, deadline);
  } else if (requested.find("://") != std::string_view::npos) {
    result = {CupsStatus::kInvalidArgument,
              Quoted(requested) +
                  " is not a printer URI this device takes (ipp:// or ipps://); a printer found "
                  "by DNS-SD needs a queue on a print server"};
  } else {
    result = OpenQueue(requested, deadline);
  }
  if (!result.ok()) return result;
  where = printer ? peer : "destination " + Quoted(name) + " on " + peer;
  result = ReadPrinterState(deadline);
  if (!result.ok()) return result;

  Arm(deadline);
  info.reset(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) return Failed("cannot query " + where, bounds.fixed);
  if (!cupsCheckDestSupported(http.get(), dest.get(), info.get(), "document-format", kPdf)) {
    std::string text = where + " does not take PDF (application/pdf)";
    if (printer) {
      text += "; a queue on a print server converts for it: lpadmin -p NAME -v " + peer.substr(8) +
              " -m everywhere -E";
    }
    Reset();
    return {CupsStatus::kUnsupported, text};
  }
  return {};
}

CupsResult CupsTarget::Impl::OpenQueue(std::string_view requested, Clock::time_point deadline) {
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
  // Connect exactly to cupsServer()/ippPort(): libcups compares the
  // connection's host with cupsServer() and otherwise treats it as a direct
  // connection to a printer, which breaks destination lookups.
  const char* server = cupsServer();
  if (server == nullptr || *server == '\0') {
    return {CupsStatus::kServerUnreachable, "no print server is configured (CUPS_SERVER)"};
  }
  host = server;
  port = ippPort();
  peer = "print server " + (host[0] == '/' ? host : host + ":" + std::to_string(port));
  http.reset(httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          Msec(std::min(bounds.wait, bounds.fixed)), nullptr));
  if (!http) {
    CupsResult result{CupsStatus::kServerUnreachable,
                      "no print server answers at " + peer.substr(13) +
                          "; point CUPS_SERVER at one (HOST:PORT) or start cupsd"};
    Reset();
    return result;
  }
  Arm(deadline);

  DestList list;
  list.count = cupsGetDests2(http.get(), &list.dests);
  const ipp_status_t listed = cupsLastError();
  if (waits.ended() || (list.count == 0 && listed > IPP_STATUS_OK_CONFLICTING &&
                        listed != IPP_STATUS_ERROR_NOT_FOUND)) {
    if (waits.ended()) return Failed("cannot list the destinations", bounds.fixed);
    CupsResult result{CupsStatus::kRefused,
                      peer + " refused the request for its destinations: " + LastError()};
    Reset();
    return result;
  }
  cups_dest_t* found =
      cupsGetDest(want_name.empty() ? nullptr : want_name.c_str(),
                  want_instance.empty() ? nullptr : want_instance.c_str(), list.count, list.dests);
  if (found == nullptr) {
    CupsResult result{CupsStatus::kNotFound,
                      requested.empty()
                          ? "no default destination on " + peer
                          : "destination " + Quoted(requested) + " does not exist on " + peer};
    Reset();
    return result;
  }
  const char* type = cupsGetOption("printer-type", found->num_options, found->options);
  if (type != nullptr && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_DISCOVERED) != 0) {
    CupsResult result{CupsStatus::kNotFound, "destination " + Quoted(found->name) +
                                                 " was only found by DNS-SD and has no queue on " +
                                                 peer};
    Reset();
    return result;
  }
  cups_dest_t* copy = nullptr;
  if (cupsCopyDest(found, 0, &copy) != 1 || copy == nullptr) {
    Reset();
    return {CupsStatus::kInternal, "out of memory copying the destination"};
  }
  dest.reset(copy);
  name = dest->name != nullptr ? dest->name : "";
  resource = "/printers/" + name;
  return {};
}

CupsResult CupsTarget::Impl::OpenPrinter(std::string_view uri, Clock::time_point deadline) {
  printer = true;
  device_uri = uri;
  peer = "printer " + device_uri;
  dest.reset(cupsGetDestWithURI(nullptr, std::string(uri).c_str()));
  if (!dest) {
    CupsResult result{CupsStatus::kInvalidArgument,
                      Quoted(uri) + " is not a printer URI: " + LastError()};
    Reset();
    return result;
  }
  name = dest->name != nullptr ? dest->name : "";
  char at[1024] = "";
  http.reset(cupsConnectDest(dest.get(), CUPS_DEST_FLAGS_DEVICE,
                             Msec(std::min(bounds.wait, bounds.fixed)), nullptr, at, sizeof at,
                             nullptr, nullptr));
  if (!http) {
    CupsResult result{CupsStatus::kServerUnreachable, "no " + peer + " answers: " + LastError()};
    Reset();
    return result;
  }
  resource = *at != '\0' ? at : "/";
  Arm(deadline);
  return {};
}

// Accepting, stopped and why, from the destination itself: the reason an
// operator gave (cupsreject -r, cupsdisable -r) is only in its attributes.
CupsResult CupsTarget::Impl::ReadPrinterState(Clock::time_point deadline) {
  const char* uri = printer
                        ? device_uri.c_str()
                        : cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  if (request == nullptr) {
    Reset();
    return {CupsStatus::kInternal, "out of memory"};
  }
  const std::string fallback = "ipp://localhost/printers/" + name;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               uri != nullptr ? uri : fallback.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state",
                                        "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                kWanted);
  Arm(deadline);
  std::unique_ptr<ipp_t, IppDeleter> answer(cupsDoRequest(http.get(), request, resource.c_str()));
  if (!answer || !IppOk(cupsLastError())) return Failed("cannot query " + where, bounds.fixed);

  ipp_attribute_t* message = ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT);
  if (const char* text = ippGetString(message, 0, nullptr); text != nullptr) state_message = text;
  ipp_attribute_t* accepting =
      ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting != nullptr && !ippGetBoolean(accepting, 0)) {
    std::string text = (printer ? peer : "destination " + Quoted(name)) + " is not accepting jobs";
    if (!state_message.empty()) text += " (" + state_message + ")";
    Reset();
    return {CupsStatus::kNotAccepting, text};
  }
  stopped = ippGetInteger(ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM), 0) ==
            IPP_PSTATE_STOPPED;
  return {};
}

ipp_status_t CupsTarget::Impl::CreateJob(int* job_id, const char* title,
                                         Clock::time_point deadline) {
  bool told = false;
  for (;;) {
    Arm(deadline);
    *job_id = 0;
    const ipp_status_t created =
        cupsCreateDestJob(http.get(), dest.get(), info.get(), job_id, title, 0, nullptr);
    // libcups also says service-unavailable when it cannot reach the peer:
    // only an answer that came over HTTP means "busy".
    const bool answered = httpGetStatus(http.get()) == HTTP_STATUS_OK;
    if (!IppBusy(created) || !answered || waits.ended()) return created;
    if (Clock::now() + bounds.busy_pause >= deadline) return created;
    if (!told && bounds.on_busy) {
      bounds.on_busy(where + " is busy (" + LastError() + "); trying again for up to " +
                     Seconds(std::chrono::duration_cast<milliseconds>(deadline - Clock::now())));
      told = true;
    }
    std::this_thread::sleep_for(bounds.busy_pause);
  }
}

// Over a connection of its own: the job's may be stuck mid-document. On a
// direct connection cupsCancelJob2 would name a print server's job URI the
// printer does not know, so a printer gets cupsCancelDestJob.
void CupsTarget::Impl::Cancel(int job_id) noexcept {
  if (job_id <= 0 || !dest) return;
  // Reset, not closed: a printer takes a document that ends in a plain
  // close as complete, and would print what it got so far.
  if (http && httpGetFd(http.get()) >= 0) {
    const linger reset{1, 0};
    setsockopt(httpGetFd(http.get()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  http.reset();
  const milliseconds bound = bounds.cancel;
  Http fresh(printer ? cupsConnectDest(dest.get(), CUPS_DEST_FLAGS_DEVICE, Msec(bound), nullptr,
                                       nullptr, 0, nullptr, nullptr)
                     : httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                    Msec(bound), nullptr));
  if (!fresh) return;
  Waits cancel_waits;
  cancel_waits.Arm(fresh.get(), bound, Clock::now() + bound);
  if (printer) {
    cupsCancelDestJob(fresh.get(), dest.get(), job_id);
  } else {
    cupsCancelJob2(fresh.get(), name.c_str(), job_id, 1);  // purged: no history entry
  }
}

CupsJobResult CupsTarget::Impl::Submit(const void* data, std::size_t length,
                                       std::string_view job_name) {
  if (!http || !dest || !info) return {CupsStatus::kInvalidArgument, 0, "no destination is open"};
  if (data == nullptr || length == 0) {
    return {CupsStatus::kInvalidArgument, 0, "the document is empty"};
  }
  NoPasswordPrompt no_prompt;
  const milliseconds bound =
      bounds.fixed +
      milliseconds(length / std::max<std::size_t>(bounds.bytes_per_second, 1) * 1000);
  const auto deadline = Clock::now() + bound;
  const std::string title = IppName(job_name);
  const char* title_or_null = title.empty() ? nullptr : title.c_str();
  const std::string format(SniffDocumentFormat(data, length));

  int job_id = 0;
  const ipp_status_t created = CreateJob(&job_id, title_or_null, deadline);
  if (!IppOk(created) || job_id <= 0) {
    CupsJobResult result{StatusOfLastError(), 0,
                         TextOfLastError("cannot create a job on " + where, bound)};
    if (IppOk(created)) result = {CupsStatus::kRefused, 0, peer + " created a job with no id"};
    if (IppBusy(created) && httpGetStatus(http.get()) == HTTP_STATUS_OK && !waits.ended()) {
      result.error += " (still busy at the bound of " + Seconds(bound) + ")";
    }
    Cancel(job_id);
    if (waits.ended()) http.reset();  // the peer may still answer the old request
    return result;
  }
  const std::string job = "job " + std::to_string(job_id);
  auto fail = [&](CupsStatus status, std::string text) {
    Cancel(job_id);  // leaves the target closed: a job failed midway leaves nothing open
    Reset();
    return CupsJobResult{status, 0, std::move(text)};
  };

  Arm(deadline);
  if (cupsStartDestDocument(http.get(), dest.get(), info.get(), job_id, title_or_null,
                            format.c_str(), 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
    // An early answer may be waiting unread; it says why.
    if (!waits.ended()) ippDelete(cupsGetResponse(http.get(), resource.c_str()));
    return fail(StatusOfLastError(), TextOfLastError("cannot start the document of " + job, bound));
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
  if (sent < length && (waits.ended() || Clock::now() >= deadline)) {
    const bool late = Clock::now() >= deadline;
    return fail(
        late ? CupsStatus::kTimedOut : CupsStatus::kServerUnreachable,
        peer + (late ? " did not take the document of " + job + " within the bound of " +
                           Seconds(bound)
                     : " stopped taking the document of " + job + " for " + Seconds(bounds.wait)));
  }
  // Also after a failed write: an answer from the peer says why.
  const ipp_status_t finished = cupsFinishDestDocument(http.get(), dest.get(), info.get());
  if (sent == length && IppOk(finished)) return {CupsStatus::kOk, job_id, {}};
  const ipp_status_t why = cupsLastError();
  const bool answered = !waits.ended() && why != IPP_STATUS_ERROR_INTERNAL &&
                        why != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && !IppOk(why);
  if (sent < length && !answered) {
    std::string text = "lost the connection to " + peer + " while sending the document of " + job;
    if (lost_errno != 0) text += std::string(" (") + std::strerror(lost_errno) + ")";
    return fail(CupsStatus::kTransferFailed, text);
  }
  return fail(StatusOfLastError(),
              TextOfLastError(peer + " did not take the document of " + job, bound));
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

const std::string& EmptyString() noexcept {
  static const std::string empty;
  return empty;
}

}  // namespace

CupsTarget::CupsTarget() noexcept = default;
CupsTarget::~CupsTarget() = default;
CupsTarget::CupsTarget(CupsTarget&& other) noexcept = default;
CupsTarget& CupsTarget::operator=(CupsTarget&& other) noexcept = default;

CupsResult CupsTarget::Open(std::string_view destination, CupsBounds bounds) noexcept {
  try {
    if (!impl_) impl_ = std::make_unique<Impl>();
    impl_->Reset();
    impl_->bounds = std::move(bounds);
    return impl_->Open(destination);
  } catch (...) {
    if (impl_) impl_->Reset();
    return Failure<CupsResult>(CupsStatus::kInternal, "out of memory opening the destination");
  }
}

CupsJobResult CupsTarget::Submit(const void* data, std::size_t length,
                                 std::string_view job_name) noexcept {
  try {
    if (!impl_) {
      return Failure<CupsJobResult>(CupsStatus::kInvalidArgument, "no destination is open");
    }
    return impl_->Submit(data, length, job_name);
  } catch (...) {
    return Failure<CupsJobResult>(CupsStatus::kInternal, "out of memory submitting the job");
  }
}

void CupsTarget::Close() noexcept {
  if (impl_) impl_->Reset();
}

bool CupsTarget::is_open() const noexcept {
  return impl_ && impl_->http && impl_->info;
}
bool CupsTarget::is_printer() const noexcept {
  return impl_ && impl_->printer;
}
const std::string& CupsTarget::name() const noexcept {
  return impl_ ? impl_->name : EmptyString();
}
const std::string& CupsTarget::peer() const noexcept {
  return impl_ ? impl_->peer : EmptyString();
}
bool CupsTarget::is_stopped() const noexcept {
  return impl_ && impl_->stopped;
}
const std::string& CupsTarget::state_message() const noexcept {
  return impl_ ? impl_->state_message : EmptyString();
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
    case CupsStatus::kUnsupported:
      return "unsupported";
    case CupsStatus::kRefused:
      return "refused";
    case CupsStatus::kTransferFailed:
      return "transfer-failed";
    case CupsStatus::kTimedOut:
      return "timed-out";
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
    return "request id is " + std::string(destination) + "-" + std::to_string(job_id) +
           " (1 file(s))";
  } catch (...) {
    return {};
  }
}

}  // namespace devices
