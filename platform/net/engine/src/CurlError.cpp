/*
 * Maps libcurl results to the engine's error codes and builds the message shown with them.
 * error_from_curl() first singles out two failures whose meaning depends on the reply's head being
 * unfinished, and leaves the rest to classify(). The numeric libcurl code is kept in each Error,
 * so the detail lost by grouping stays available.
 */
#include "CurlError.h"

#include <string>

#include "CurlLibrary.h"

namespace net::detail {

ErrorCode classify(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ErrorCode::UnsupportedProtocol;
    case CURLE_URL_MALFORMAT:
      return ErrorCode::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ErrorCode::CannotResolveHost;
    case CURLE_COULDNT_CONNECT:
      return ErrorCode::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorCode::TimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return ErrorCode::ConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return ErrorCode::BadServerResponse;
    case CURLE_TOO_MANY_REDIRECTS:
      return ErrorCode::TooManyRedirects;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return ErrorCode::SecureConnection;
    case CURLE_WRITE_ERROR:
      return ErrorCode::CannotWriteFile;
    case CURLE_ABORTED_BY_CALLBACK:
      return ErrorCode::Cancelled;
    // Codes without a group of their own end here, including CURLE_OUT_OF_MEMORY when it does not
    // come from reading the head.
    default:
      return ErrorCode::Internal;
  }
}

Error error_from_curl(CURLcode code, std::string_view detail, bool in_head) {
  // libcurl refuses a header line beyond its limit as if memory had run out.
  if (in_head && code == CURLE_OUT_OF_MEMORY) {
    return Error{ErrorCode::BadServerResponse,
                 "the server sent a header line longer than " + std::to_string(CURL_MAX_HTTP_HEADER) + " bytes",
                 static_cast<int>(code)};
  }
  // A first line that is not a status line reads to libcurl as the HTTP/0.9 it refuses.
  if (in_head && (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY) &&
      detail.find("HTTP/0.9") != std::string_view::npos) {
    // Without this case, CURLE_UNSUPPORTED_PROTOCOL would be reported as UnsupportedProtocol,
    // blaming the URL's scheme. The search for "HTTP/0.9" in the detail keeps genuine scheme
    // errors out of it.
    return Error{ErrorCode::BadServerResponse, "the server's reply is not HTTP", static_cast<int>(code)};
  }
  std::string message(curl().easy_strerror(code));
  // The general text comes first and the specific one after a colon; an empty detail adds no
  // dangling separator.
  if (!detail.empty()) message.append(": ").append(detail);
  return Error{classify(code), std::move(message), static_cast<int>(code)};
}

}  // namespace net::detail
