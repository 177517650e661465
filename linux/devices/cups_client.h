// Small C++ layer over libcups: resolve a print destination and submit one
// document to it as a single job.
//
// Every public function is noexcept and reports failures through a status
// code plus an error text, so it can be called from C-style callbacks.
// No shell and no command-line tool is involved: destination names are only
// ever handed to libcups as names.
//
// Server selection follows libcups's own conventions (CUPS_SERVER, then
// client.conf, else the local scheduler), as cupsServer()/ippPort() report
// them on the calling thread. libcups caches that choice per thread: after
// changing CUPS_SERVER, call cupsSetServer(nullptr) so it is read again.
// The default destination is the one `lp` would use: LPDEST/PRINTER, then
// lpoptions, then the server's default.
//
// Side effects of libcups worth knowing: its first connection sets SIGPIPE
// to SIG_IGN for the whole process, and while Open()/Submit() run, the
// calling thread's password callback refuses (instead of prompting on the
// terminal) and is reset to the libcups default afterwards.
#ifndef LINUX_DEVICES_CUPS_CLIENT_H
#define LINUX_DEVICES_CUPS_CLIENT_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace devices {

enum class CupsStatus {
  kOk = 0,
  kInvalidArgument,    // Bad input: target not open, no data, bad name.
  kServerUnreachable,  // Connecting failed or the server stopped answering.
  kNotFound,           // No such destination, or no default destination.
  kNotAccepting,       // The destination is not accepting jobs.
  kRefused,            // The server refused a request (any other IPP error).
  kTransferFailed,     // Sending the document data failed.
  kInternal,           // Unexpected failure (out of memory, ...).
};

// Stable identifier for a status, e.g. "not-found".
const char* CupsStatusName(CupsStatus status) noexcept;

struct CupsResult {
  CupsStatus status = CupsStatus::kOk;
  std::string error;  // Empty on success.

  bool ok() const noexcept { return status == CupsStatus::kOk; }
};

struct CupsJobResult {
  CupsStatus status = CupsStatus::kInternal;
  int job_id = 0;     // > 0 on success.
  std::string error;  // Empty on success.

  bool ok() const noexcept { return status == CupsStatus::kOk && job_id > 0; }
};

// A resolved destination on a CUPS server, with an open connection to it.
// Not thread-safe: use one target from one thread at a time (it may move
// between threads; libcups keeps its last-error state per thread).
struct CupsTarget {
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};
  static constexpr std::size_t kChunkSize = 64 * 1024;

  CupsTarget() noexcept;
  ~CupsTarget();
  CupsTarget(CupsTarget&& other) noexcept;
  CupsTarget& operator=(CupsTarget&& other) noexcept;
  CupsTarget(const CupsTarget&) = delete;
  CupsTarget& operator=(const CupsTarget&) = delete;

  // Connects to the server and resolves `name` ("queue" or "queue/instance";
  // empty = the default destination). Fails unless the destination exists
  // and accepts jobs. A stopped (disabled) destination that still accepts
  // jobs opens fine; its jobs wait until it is enabled (see is_stopped()).
  // `timeout` bounds the connect and every wait for the server afterwards,
  // also during Submit(); values <= 0 mean kDefaultTimeout. A server that
  // accepts connections but never answers costs about timeout + 2 s (libcups
  // also waits up to 1 s for "100 Continue" on each request).
  // Any previously open destination is closed first.
  CupsResult Open(std::string_view name,
                  std::chrono::milliseconds timeout = kDefaultTimeout) noexcept;

  // Sends data[0, length) as ONE job with one document, streamed in
  // kChunkSize pieces. The document format is sniffed from the first bytes
  // (see SniffDocumentFormat). An empty job_name sends no job name. On
  // failure after the job was created, the job is cancelled and purged.
  CupsJobResult Submit(const void* data, std::size_t length, std::string_view job_name) noexcept;

  // Drops the connection and the resolved destination. Idempotent.
  void Close() noexcept;

  bool is_open() const noexcept;
  // Resolved queue name and instance (empty when closed / no instance).
  const std::string& name() const noexcept;
  const std::string& instance() const noexcept;
  // The server used: "host:port" or a domain socket path.
  const std::string& server() const noexcept;
  // printer-state was "stopped" when the destination was opened.
  bool is_stopped() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "application/pdf" for "%PDF-", "application/postscript" for "%!PS",
// else "application/octet-stream".
std::string_view SniffDocumentFormat(const void* data, std::size_t length) noexcept;

// The line `lp` prints for a queued job: "request id is DEST-ID (1 file(s))".
// Returns an empty string only if memory runs out.
std::string FormatRequestId(std::string_view destination, int job_id) noexcept;

}  // namespace devices

#endif  // LINUX_DEVICES_CUPS_CLIENT_H
