// Faults the media server can inject into its replies, switched per request path.
//
// A fault is set through MediaServer::set_fault() (tests) or carried in the
// request's query string (the command-line tool), e.g.
//   /a.bin?fault=drop&bytes=4096      drop the connection after 4096 body bytes
//   /a.bin?fault=status&code=503&times=2   two 503 replies, then the file
//   /a.bin?fault=redirect&to=ftp://127.0.0.1/a.bin
//   /a.bin?fault=claim&bytes=9223372036854775807   a file far larger than it is
//   /a.bin?fault=no-ranges                 a server without range support
//   /a.bin?validators=none&if-range=ignore  no ETag/Last-Modified (or validators=last-modified), If-Range not honoured
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media_server {

enum class FaultKind {
  None,
  IgnoreRange,          // 200 with the whole file whatever Range asked for
  ShiftedContentRange,  // 206 with the right bytes but Content-Range moved by `bytes` (default 1)
  MissingContentRange,  // 206 without Content-Range
  ShortBody,            // 206 whose body (and Content-Length) lacks `bytes` (default half) of the range
  DropConnection,       // full Content-Length, then the connection closes after `bytes` (default half)
  Stall,                // full Content-Length, then silence after `bytes` (default half) for `duration`
  ServerError,          // `status` (default 503) instead of the file
  HeadNoContentLength,  // HEAD reply without Content-Length
  HeadRefused,          // HEAD answered 405
  Redirect,             // 302 to `location` (a path here, or any URL)
  Delay,                // the reply waits `duration` before its first byte
  ClaimedLength,        // HEAD's Content-Length and every Content-Range total say `bytes`
  NoRanges,             // "Accept-Ranges: none" and 200 with the whole file whatever Range asked for
  HeadStatus,           // HEAD answered with `status` (403, say), GET served normally
  ReplaceAfterHead,     // after a HEAD, the file `location` (a name in the folder) replaces the path's file
  EndlessBody,          // 206 with the right Content-Range, no Content-Length, and a body without end
  LateClose,            // 206 with the right Content-Range and no Content-Length: the body, then the
                        // connection closes `duration` after its last byte (its end)
  Trickle,              // the body one byte every `duration` (a HEAD's head, for HEAD)
  Interims,             // an interim "103 Early Hints" every `duration`, and never the reply
  LongHeaderLine,       // a header line of `bytes` (default 10 MiB) in the reply
  GarbageStatusLine,    // a reply whose first line is not HTTP's
  Held,                 // the reply waits until MediaServer::release_held() (or the server stops)
  WholeOtherFile,       // 200 with the whole of the file `location` (a name in the folder), no validator
};

enum class Validators { Both, LastModifiedOnly, None };

// Which requests of the path a fault touches.
enum class FaultScope {
  Natural,  // body faults: GET; HEAD faults: HEAD; the rest: both
  Any,
  Get,
  Head,
};

struct Fault {
  FaultKind kind = FaultKind::None;
  std::int64_t bytes = -1;  // see FaultKind; -1 picks the default named there
  int status = 503;
  std::string location;
  std::chrono::milliseconds duration{30'000};
  // The fault hits this many matching requests, then the path is served
  // normally; -1: every request.
  int times = -1;
  // The first this many matching requests are served normally; the fault
  // strikes from the next one on.
  int after = 0;
  FaultScope scope = FaultScope::Natural;
  // Whatever the kind: which of the file's ETag and Last-Modified are sent,
  // and whether an If-Range that names neither turns a range into the whole
  // file (200), as it should.
  Validators validators = Validators::Both;
  bool honour_if_range = true;
  // ServerError: a Retry-After header with this value; none when empty.
  std::string retry_after;
  // A HEAD that meets the fault (scope Any or Head) states this Content-Length
  // whatever the file's; -1 leaves the field out. Absent: the true length.
  std::optional<std::int64_t> head_length;
  // Whatever the kind: false leaves "Accept-Ranges" out of file replies, as
  // servers without range support often do.
  bool advertise_ranges = true;
  // Whatever the kind: fields added to the replies the fault touches.
  std::vector<std::pair<std::string, std::string>> extra_headers;
};

// Shorthands for the common cases.
Fault fault_of(FaultKind kind);
Fault drop_after(std::int64_t bytes);
Fault stall_after(std::int64_t bytes, std::chrono::milliseconds duration);
Fault server_error(int status, int times);
Fault redirect_to(std::string location);
Fault delay_by(std::chrono::milliseconds duration);
Fault claimed_length(std::int64_t bytes);
Fault head_status(int status);
Fault trickle_every(std::chrono::milliseconds interval);
Fault interims_every(std::chrono::milliseconds interval);
Fault replace_after_head(std::string replacement);
Fault whole_other_file(std::string name);

// A fault narrowed: to its first `n` requests, to the requests after the
// first `n`, or to one kind of request.
Fault first_times(Fault fault, int n);
Fault after_first(Fault fault, int n);
Fault only_on(Fault fault, FaultScope scope);

std::string_view to_string(FaultKind kind);
bool fault_applies(const Fault& fault, std::string_view method);

struct FaultParse {
  std::optional<Fault> fault;  // absent when the query names no fault (or on error)
  std::string error;           // non-empty when the query is malformed
};

// Reads "fault=KIND" and its parameters (bytes, code, to, ms, times, after, only,
// validators=none|last-modified, if-range=ignore,
// retry-after, head-length=none|N) from a query string without the leading '?'.
FaultParse parse_fault_query(std::string_view query);

}  // namespace media_server
