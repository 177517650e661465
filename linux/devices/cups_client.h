// printer.device's link to libcups: finds a destination, checks that it
// takes PDF, and sends one document to it as one job.
//
// A destination is either a queue of the print server that libcups names
// (CUPS_SERVER, client.conf, else the local scheduler; "" is the server's
// default, "queue/instance" an instance), or a printer reached directly by
// its ipp:// or ipps:// URI, with no print server in between.
//
// Every wait for the peer is bounded, and so is each whole Open and Submit:
// a peer that stops answering, or trickles, costs at most the bounds given
// (linux/devices/peer_watch.h ends each connection's reads on time).
// A failure after the job was created cancels the job over a fresh
// connection, so nothing is left behind. Destination names and URIs only
// ever reach libcups; no shell and no command is involved.
//
// libcups keeps per-thread state (its server choice, its last error, the
// password callback, its user name): use one target from one thread at a
// time. While Open and Submit run, a peer that asks for credentials gets
// those of the printer URI (ipp://USER:PASSWORD@HOST/...), else none; none
// is ever prompted for on the terminal. Credentials are never sent in a URI
// nor shown: peer() and every error show the URI with the user at most, and
// a text of the peer's is escaped, cut and scrubbed of the password.
#ifndef LINUX_DEVICES_CUPS_CLIENT_H
#define LINUX_DEVICES_CUPS_CLIENT_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "linux/devices/job_options.h"

namespace devices {

enum class CupsStatus {
  kOk = 0,
  kInvalidArgument,    // Bad input: target not open, no data, bad name.
  kServerUnreachable,  // Nothing answers, or the peer stopped answering.
  kNotFound,           // No such destination, or no default destination.
  kNotAccepting,       // The destination is not accepting jobs.
  kUnsupported,        // The destination does not take PDF, or an option.
  kRefused,            // The peer refused a request.
  kTransferFailed,     // The connection was lost while sending.
  kTimedOut,           // The whole call outlived its bound.
  kInternal,           // Out of memory.
};

struct CupsResult {
  CupsStatus status = CupsStatus::kOk;
  std::string error;  // One line; empty on success.

  bool ok() const noexcept { return status == CupsStatus::kOk; }
};

struct CupsJobResult {
  CupsStatus status = CupsStatus::kInternal;
  int job_id = 0;     // > 0 on success.
  std::string error;  // One line; empty on success.

  bool ok() const noexcept { return status == CupsStatus::kOk && job_id > 0; }
};

// How long a target may wait, and whom it tells while it waits.
struct CupsBounds {
  // Each wait for the peer to answer or to take more bytes.
  std::chrono::milliseconds wait{5000};
  // A whole Open; a whole Submit gets this plus length / bytes_per_second.
  std::chrono::milliseconds fixed{60000};
  std::size_t bytes_per_second = 256 * 1024;
  // Cancelling a job that failed, over its own connection.
  std::chrono::milliseconds cancel{2000};
  // Told once, with a line to show, when a busy printer is waited for.
  std::function<void(const std::string&)> on_busy;
  // Told the number of document bytes sent so far, after each piece.
  std::function<void(std::size_t)> on_sent;
};

class CupsTarget {
 public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  CupsTarget();
  ~CupsTarget();
  CupsTarget(const CupsTarget&) = delete;
  CupsTarget& operator=(const CupsTarget&) = delete;

  // Finds `destination` (see above) and connects to it. Fails unless it
  // exists, accepts jobs, takes application/pdf and takes `options` (see
  // CheckJobOptions, which also completes them); no job is created then.
  // A stopped destination that accepts jobs opens: its jobs wait until it
  // is started again (is_stopped()). Closes what was open before.
  CupsResult Open(std::string_view destination, CupsBounds bounds = {},
                  JobOptions options = {}) noexcept;

  // Sends data[0, length) as ONE job with one document and the options
  // Open checked, in kChunkSize
  // pieces, as PDF or PostScript when it starts as one does, else as
  // application/octet-stream. A busy printer is tried again within the
  // bound. An empty job_name sends none.
  CupsJobResult Submit(const void* data, std::size_t length, std::string_view job_name) noexcept;

  void Close() noexcept;  // Idempotent.

  bool is_printer() const noexcept;  // Reached by URI, with no print server.
  // The queue's name, or the name libcups gives a printer's URI.
  const std::string& name() const noexcept;
  // "print server HOST:PORT" or "printer URI" (with the user at most): who
  // answers, as a line may show it.
  const std::string& peer() const noexcept;
  bool is_stopped() const noexcept;  // printer-state was stopped at Open.
  // Why it is stopped or not accepting, as its operator said; may be empty.
  const std::string& state_message() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `text` as an IPP name (job-name): valid UTF-8 (a bad byte becomes '?'),
// control characters as spaces, at most 255 bytes, never a split character.
std::string IppName(std::string_view text);

// The line `lp` prints for a queued job: "request id is DEST-ID (1 file(s))".
std::string FormatRequestId(std::string_view destination, int job_id);

}  // namespace devices

#endif  // LINUX_DEVICES_CUPS_CLIENT_H
