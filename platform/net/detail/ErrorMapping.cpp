/*
 * Turns the engine's failures into NSError objects of NSURLErrorDomain, and its replies into
 * NSHTTPURLResponse objects. An engine failure first gets its code from urlErrorCode(), then the
 * urlError() that takes a code wraps it with the engine's message and address; callers that have a
 * code of their own enter at that second step. Nothing is kept between calls.
 */
#include "ErrorMapping.h"

#include <utility>
#include <vector>

#include "foundation/NSDictionary.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLResponse.h"

namespace net_detail {

namespace {

// libcurl's code for a certificate that did not verify.
constexpr int kCurlPeerFailedVerification = 60;

}  // namespace

Ref<NSError> urlError(long code, std::string description, const std::string& failingURL) {
  Ref<NSDictionary> userInfo;
  // Without an address userInfo stays null. With one, the string entry is added even when NSURL
  // yields no object for it, so the failing address is still reported.
  if (!failingURL.empty()) {
    std::vector<NSDictionary::Entry> entries;
    if (auto url = NSURL::URLWithString(failingURL)) entries.emplace_back(ns(NSURLErrorFailingURLErrorKey), url);
    entries.emplace_back(ns(NSURLErrorFailingURLStringErrorKey), ns(failingURL));
    userInfo = make<NSDictionary>(std::move(entries));
  }
  return NSError::errorWithDomain(NSURLErrorDomain, code, std::move(description), std::move(userInfo));
}

long urlErrorCode(const net::Error& error) {
  switch (error.code) {
    case net::ErrorCode::Cancelled:
    // A stopped session ends its transfers with the same code as a cancel, so callers can't tell
    // the two apart by code.
    case net::ErrorCode::SessionStopped:
      return NSURLErrorCancelled;
    case net::ErrorCode::TimedOut:
      return NSURLErrorTimedOut;
    case net::ErrorCode::BadUrl:
      return NSURLErrorBadURL;
    case net::ErrorCode::UnsupportedProtocol:
      return NSURLErrorUnsupportedURL;
    case net::ErrorCode::CannotResolveHost:
      return NSURLErrorCannotFindHost;
    case net::ErrorCode::CannotConnect:
      return NSURLErrorCannotConnectToHost;
    case net::ErrorCode::ConnectionLost:
      return NSURLErrorNetworkConnectionLost;
    case net::ErrorCode::BadServerResponse:
      return NSURLErrorBadServerResponse;
    case net::ErrorCode::TooManyRedirects:
      return NSURLErrorHTTPTooManyRedirects;
    case net::ErrorCode::SecureConnection:
      // A curl_code of 60 gives the untrusted-certificate code; any other TLS failure, such as a
      // broken handshake, gives the general one.
      return error.curl_code == kCurlPeerFailedVerification ? NSURLErrorServerCertificateUntrusted
                                                            : NSURLErrorSecureConnectionFailed;
    case net::ErrorCode::CannotOpenFile:
      return NSURLErrorCannotCreateFile;
    case net::ErrorCode::CannotWriteFile:
      return NSURLErrorCannotWriteToFile;
    case net::ErrorCode::Internal:
      // Leaves the switch for the shared fallback, which also catches a value that matches no
      // case.
      break;
  }
  return NSURLErrorUnknown;
}

Ref<NSError> urlError(const net::Error& error) { return urlError(urlErrorCode(error), error.message, error.url); }

Ref<NSHTTPURLResponse> responseFrom(const net::Response& response) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const net::Header& h : response.headers.fields()) {
    bool seen = false;
    // Names are compared without case and repeats are joined in arrival order under the first
    // spelling: "Via: a" then "via: b" becomes "Via: a, b".
    for (auto& f : fields) {
      if (net::header_name_equals(f.first, h.name)) {
        f.second += ", " + h.value;
        seen = true;
        break;
      }
    }
    if (!seen) fields.emplace_back(h.name, h.value);
  }
  return make<NSHTTPURLResponse>(NSURL::URLWithString(response.url).get(), static_cast<long>(response.status),
                                 NSDictionary::withStrings(fields, true).get(),
                                 static_cast<long long>(response.expected_length));
}

}  // namespace net_detail
