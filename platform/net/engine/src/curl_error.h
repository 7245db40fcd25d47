// Turning libcurl's result codes into the engine's Error values.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "net/engine/error.h"

namespace net::detail {

ErrorCode classify(CURLcode code);

// detail is libcurl's error buffer (may be empty); url names the transfer.
Error error_from_curl(CURLcode code, std::string_view detail, std::string_view url);

}  // namespace net::detail
