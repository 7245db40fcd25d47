// Why a transfer ended without a complete response.
//
// Every failure of the engine is one of these values; nothing throws. The codes
// are chosen so that a URL-session layer can map each one to exactly one of its
// own error codes (time-out, cancelled, unsupported URL, cannot connect, ...).
#pragma once

#include <string>
#include <string_view>

namespace net {

enum class ErrorCode {
  Cancelled,            // cancel(), cancel_all() or shutdown() ended it
  TimedOut,             // no further data within the request time-out, or connect time-out
  BadUrl,               // the URL could not be parsed
  UnsupportedProtocol,  // a scheme other than http/https, at the start or on a redirect
  CannotResolveHost,    // name lookup failed
  CannotConnect,        // connection refused or unreachable
  ConnectionLost,       // the peer closed or reset mid-reply (body shorter than announced)
  BadServerResponse,    // the reply was not valid HTTP
  TooManyRedirects,     // the redirect bound was reached
  SecureConnection,     // TLS handshake failed, or the certificate was not trusted
  CannotOpenFile,       // the body's destination file could not be opened
  CannotWriteFile,      // writing the body to its file failed (disk full, ...)
  SessionStopped,       // the session no longer accepts transfers
  Internal,             // libcurl refused an operation it should not have
};

// A stable lower-case name, for logs and test output.
std::string_view to_string(ErrorCode code);

// A failure of one transfer. The message never holds the transfer's address,
// which may carry a password or a signed query: the address is `url`, in full,
// for the caller to show in a safe form or not at all.
struct Error {
  ErrorCode code = ErrorCode::Internal;
  std::string message;  // human-readable: what went wrong, naming a file involved
  int curl_code = 0;    // the libcurl code behind it, 0 when it did not come from libcurl
  std::string url = {};  // the address of the transfer that failed, "" when none
};

}  // namespace net
