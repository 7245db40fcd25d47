/*
 * Gives each error code a short fixed English text; the views point at string literals, so they
 * stay valid for the whole run and need no owner.
 */
#include "net/engine/Error.h"

namespace net {

std::string_view to_string(ErrorCode code) {
  switch (code) {
    case ErrorCode::Cancelled: return "cancelled";
    case ErrorCode::TimedOut: return "timed out";
    case ErrorCode::BadUrl: return "bad url";
    case ErrorCode::UnsupportedProtocol: return "unsupported protocol";
    case ErrorCode::CannotResolveHost: return "cannot resolve host";
    case ErrorCode::CannotConnect: return "cannot connect";
    case ErrorCode::ConnectionLost: return "connection lost";
    case ErrorCode::BadServerResponse: return "bad server response";
    case ErrorCode::TooManyRedirects: return "too many redirects";
    case ErrorCode::SecureConnection: return "secure connection failed";
    case ErrorCode::CannotOpenFile: return "cannot open file";
    case ErrorCode::CannotWriteFile: return "cannot write file";
    case ErrorCode::SessionStopped: return "session stopped";
    case ErrorCode::Internal: return "internal error";
  }
  // Reached when the value matches no case, such as an integer cast to ErrorCode; callers still
  // get printable text.
  return "unknown";
}

}  // namespace net
