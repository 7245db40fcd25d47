/*
 * Sorts the end of a request into a Judgement, built by the small helpers at the top.
 * judgeRangeReply looks at the status first, then at whether version and total still match the
 * probe, and last at the piece itself; statuses it has no case for go to judgeStatus. provesPiece
 * runs the same judgement on a reply's head. No state is kept here between calls; the one outside
 * input is the clock, read for a Retry-After date.
 */
#include "ReplyJudgement.h"

#include <cctype>
#include <charconv>
#include <ctime>

#include "HttpDate.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "net/NSURLError.h"
#include "net/NSURLResponse.h"

namespace qd {

namespace {

Judgement accept() { return {}; }

Judgement retry(std::string reason, double pause = 0) {
  return {Verdict::Retry, std::move(reason), kDownloadErrorRangeFailed, pause};
}

Judgement halt(DownloadErrorCode code, std::string reason) { return {Verdict::Halt, std::move(reason), code, 0}; }

Judgement changed(const std::string& detail) { return halt(kDownloadErrorFileChanged, std::string(kFileChangedText) + ": " + detail); }

// A weak ETag gives way to a strong date, so the message names the validator that carries more
// proof.
std::string describe(const FileIdentity& v) {
  if (v.strongEtag() || (!v.etag.empty() && !v.lastModifiedStrong)) return "ETag " + v.etag;
  if (!v.lastModified.empty()) return "Last-Modified " + v.lastModified;
  return "no validator";
}

}  // namespace

// "120" gives 120. "120s" is not a number to its end, so it goes on to the date parser; a date
// already past gives 0, not a negative pause.
std::optional<double> retryAfterSeconds(const std::string& value) {
  std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  std::string v = value.substr(start, value.find_last_not_of(" \t") - start + 1);
  long long seconds = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
  if (ec == std::errc() && ptr == v.data() + v.size() && seconds >= 0) return static_cast<double>(seconds);
  if (auto when = parseHttpDate(v)) {
    double left = std::difftime(*when, std::time(nullptr));
    return left > 0 ? left : 0.0;
  }
  return std::nullopt;
}

Judgement judgeStatus(long status, const std::optional<std::string>& retryAfter, const std::string& what) {
  std::string reason = "the server answered " + what + " with status " + std::to_string(status);
  // A 503 with Retry-After "120" is retried with a pause of 120; with a value that cannot be read
  // the pause is 0. A 404 halts.
  if (status >= 500 || status == 408 || status == 429) {
    auto pause = retryAfter ? retryAfterSeconds(*retryAfter) : std::nullopt;
    return retry(reason, pause.value_or(0));
  }
  return halt(kDownloadErrorBadStatus, reason);
}

Judgement judgeTransportError(NSError* error, const std::string& what) {
  if (!error) return retry(what + " ended without a reply");
  std::string reason = what + " failed: " + error->text();
  // A code has its meaning only within its domain, so an error of another domain is retried before
  // the switch reads its code.
  if (error->domainText() != NSURLErrorDomain) return retry(reason);
  switch (error->code()) {
    case NSURLErrorUnsupportedURL:
    case NSURLErrorBadURL:
    case NSURLErrorHTTPTooManyRedirects:
    case NSURLErrorServerCertificateUntrusted:
      return halt(kDownloadErrorRangeFailed, reason);
    case NSURLErrorCannotCreateFile:
    case NSURLErrorCannotWriteToFile:
      return halt(kDownloadErrorFileFailed, reason);
    default:
      return retry(reason);
  }
}

Judgement judgeRangeReply(const ByteRange& asked, const FileIdentity& probe, const RangeReply& reply) {
  std::string what = "the range " + asked.header();
  Version version = compareVersions(probe, reply.version);
  // A 200 that names no validator still becomes WholeFile, while a 206 without one is refused
  // further down.
  if (reply.status == 200) {
    if (version == Version::Changed) {
      return changed(what + " came whole with " + describe(reply.version) + ", not " + describe(probe));
    }
    return {Verdict::WholeFile, "the server answered " + what + " with the whole file (status 200)",
            kDownloadErrorRangeFailed, 0};
  }
  if (reply.status == 416) {
    auto total = reply.contentRange ? contentRangeTotal(*reply.contentRange) : std::nullopt;
    // A total other than the probe's explains the refusal: the file changed. With the same total,
    // or none, the 416 halts as a bad status.
    if (total && *total != probe.total) {
      return changed(what + " is beyond its end: it is " + std::to_string(*total) + " bytes, not " +
                     std::to_string(probe.total));
    }
    return halt(kDownloadErrorBadStatus, "the server answered " + what + " with status 416");
  }
  if (reply.status != 206) {
    // Another 2xx, such as 204, is retried whatever checkPiece finds; its text serves only as the
    // reason.
    if (reply.status >= 200 && reply.status < 300) return retry(checkPiece(asked, probe.total, {reply.status, reply.contentRange, reply.bodyBytes}));
    return judgeStatus(reply.status, reply.retryAfter, what);
  }
  // The version is judged before the piece because the outcomes differ: another version halts, a
  // faulty piece is asked for again. The other way round, a changed file could be requested over
  // and over.
  if (version == Version::Changed) {
    return changed(what + " came with " + describe(reply.version) + ", not " + describe(probe));
  }
  if (version == Version::Unnamed) {
    return changed(what + " came without the " + describe(probe) + " of the file probed, so it may be of another version");
  }
  auto named = reply.contentRange ? parseContentRange(*reply.contentRange) : std::nullopt;
  if (named && named->total && *named->total != probe.total) {
    return changed(what + " names a file of " + std::to_string(*named->total) + " bytes, not " +
                   std::to_string(probe.total));
  }
  std::string wrong = checkPiece(asked, probe.total, {reply.status, reply.contentRange, reply.bodyBytes});
  return wrong.empty() ? accept() : retry(wrong);
}

bool provesPiece(const ByteRange& asked, const FileIdentity& probe, NSHTTPURLResponse* reply) {
  if (!reply || reply->statusCode() != 206) return false;
  RangeReply head;
  head.status = 206;
  if (auto named = reply->valueForHTTPHeaderField(ns("Content-Range"))) head.contentRange = named->str();
  head.version = identityOf(reply);
  // A negative length means the head declares none. The asked length stands in for it, so the
  // judgement rests on the headers.
  long long declared = reply->expectedContentLength();
  head.bodyBytes = declared >= 0 ? declared : asked.length();
  return judgeRangeReply(asked, probe, head).verdict == Verdict::Accept;
}

}  // namespace qd
