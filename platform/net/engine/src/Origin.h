// The scheme, host and port a URL talks to: the unit the engine queues
// transfers by, so only those that can run hold libcurl's buffers.
#pragma once

#include <string>

namespace net::detail {

struct Origin {
  std::string key;   // "https://example.org:443"; the URL itself when it does not parse
  bool tls = false;
};

Origin origin_of(const std::string& url);

}  // namespace net::detail
