/*
 * Initialises libcurl once per process, on the first call, and keeps the result, so that later
 * callers get the same failure rather than a retry.
 */
#include "curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace net::detail {

std::optional<Error> ensure_curl_global() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    return Error{ErrorCode::Internal, std::string("libcurl did not initialise: ") + curl_easy_strerror(result),
                 static_cast<int>(result)};
  }
  return std::nullopt;
}

}  // namespace net::detail
