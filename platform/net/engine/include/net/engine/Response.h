// The final reply of a transfer, after any redirects were followed.
#pragma once

#include <cstdint>
#include <string>

#include "net/engine/Headers.h"

namespace net {

struct Response {
  int status = 0;                    // HTTP status code
  std::string url;                   // the URL that answered (the last one after redirects)
  HeaderList headers;                // as received, in order
  std::int64_t expected_length = -1; // Content-Length, -1 when absent or not a number
};

}  // namespace net
