/*
 * Loads libcurl and then runs its global initialisation once per process.
 */
#include "CurlGlobal.h"

#include "CurlLibrary.h"

#include <mutex>

namespace net::detail {

std::optional<Error> ensure_curl_global() {
  std::string why;
  const CurlLibrary* library = load_curl_library(why);
  if (!library) return Error{ErrorCode::Internal, why, 0};
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // The result is static, so a failed initialisation is not retried: later calls return the same
  // error.
  std::call_once(once, [library] { result = library->global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    return Error{ErrorCode::Internal, std::string("libcurl did not initialise: ") + library->easy_strerror(result),
                 static_cast<int>(result)};
  }
  return std::nullopt;
}

}  // namespace net::detail
