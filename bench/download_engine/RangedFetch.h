// Fetches one remote file in fixed-size byte ranges over parallel requests of
// one session, each range written in place at its offset of a pre-sized file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/engine/Session.h"

namespace bench {

struct FetchPlan {
  std::string url;
  std::string output;
  std::int64_t range_size = 10'485'760;
};

// Length from a HEAD request; an error when the reply states none.
net::Result<std::int64_t> probe_length(net::Session& session, const std::string& url);

// Every range must come back as a 206 naming exactly the bytes asked for.
std::optional<net::Error> fetch_ranges(net::Session& session, const FetchPlan& plan, std::int64_t length);

}  // namespace bench
