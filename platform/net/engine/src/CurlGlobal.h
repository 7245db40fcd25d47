// libcurl's process-wide initialisation, done once before the first session.
#pragma once

#include <optional>

#include "net/engine/Error.h"

namespace net::detail {

std::optional<Error> ensure_curl_global();

}  // namespace net::detail
