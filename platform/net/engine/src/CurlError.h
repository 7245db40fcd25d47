// Turning libcurl's result codes into the engine's Error values.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "net/engine/Error.h"

namespace net::detail {

ErrorCode classify(CURLcode code);

// detail is libcurl's error buffer (may be empty); in_head: the reply's head
// had not been read whole. Where libcurl's own words would mislead ("Out of
// memory" for a huge header line, "HTTP/0.9" for a reply that is not HTTP) the
// message names what the server did. The transfer that failed sets the
// error's url.
Error error_from_curl(CURLcode code, std::string_view detail, bool in_head = false);

}  // namespace net::detail
