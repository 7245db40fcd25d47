// What a reply to one request of a download proves, as one of four outcomes
// kept apart: write it, ask again, fetch the file with one whole request, or
// stop the download with the reason.
//
//   auto j = qd::judgeRangeReply(asked, probe, reply);
//   switch (j.verdict) { case qd::Verdict::Accept: ...; case qd::Verdict::Retry: ... }
//
// Retry: a dropped connection, a stall or low speed, a 5xx, 408 or 429 (with
// its Retry-After), a piece that is not exactly the range asked for.
// WholeFile: the server has no ranges (a 200 of the same version, or of one
// that names no validator). Halt: a 4xx other than those, a reply of another
// version or total, a 206 that does not name the probe's strong validator
// (it may be of any version), a redirect to a scheme that is not http or https, a
// certificate that is not trusted, a file that cannot be written.
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>

#include "ByteRanges.h"
#include "DownloadErrors.h"
#include "FileIdentity.h"

class NSError;
class NSHTTPURLResponse;

namespace qd {

inline constexpr const char* kFileChangedText = "the file changed on the server while it was being downloaded";

enum class Verdict { Accept, Retry, WholeFile, Halt };

struct Judgement {
  Verdict verdict = Verdict::Accept;
  std::string reason;                              // "" for Accept
  DownloadErrorCode code = kDownloadErrorRangeFailed;  // for Halt
  double pause = 0;                                // for Retry: the server's Retry-After, seconds (0: none)
};

// A reply to a ranged GET: what came, beside what was asked.
struct RangeReply {
  long status = 0;
  std::optional<std::string> contentRange;
  long long bodyBytes = 0;
  FileIdentity version;                 // the reply's validators
  std::optional<std::string> retryAfter;
};

Judgement judgeRangeReply(const ByteRange& asked, const FileIdentity& probe, const RangeReply& reply);
// Whether a reply's head alone proves its body is `asked` of the probed
// file, so each byte may go into the file as it arrives: a 206 that
// judgeRangeReply accepts with the body its head declares (its
// Content-Length, or without one the span of its Content-Range).
bool provesPiece(const ByteRange& asked, const FileIdentity& probe, NSHTTPURLResponse* reply);
// A status outside 2xx of any request of the download: Retry or Halt.
Judgement judgeStatus(long status, const std::optional<std::string>& retryAfter, const std::string& what);
// A transfer that ended without a reply: Retry or Halt (never Accept).
Judgement judgeTransportError(NSError* error, const std::string& what);

// Seconds from a Retry-After value: a number of seconds, or an HTTP date
// (its distance from now); nullopt when it says neither.
std::optional<double> retryAfterSeconds(const std::string& value);

}  // namespace qd
