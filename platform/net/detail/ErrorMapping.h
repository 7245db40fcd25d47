// The engine's failures and replies as the platform's objects.
#pragma once

#include <string>

#include "net/engine/Error.h"
#include "net/engine/Response.h"
#include "foundation/NSError.h"
#include "net/NSURLResponse.h"

namespace net_detail {

// An NSURLErrorDomain error; the address that failed, when there is one, goes
// into its userInfo (NSURLErrorFailingURLErrorKey), never into the description.
Ref<NSError> urlError(long code, std::string description, const std::string& failingURL = "");
// The NSURLErrorDomain code for an engine failure.
long urlErrorCode(const net::Error& error);
Ref<NSError> urlError(const net::Error& error);
// The reply with its header fields folded into a case-blind dictionary.
Ref<NSHTTPURLResponse> responseFrom(const net::Response& response);

}  // namespace net_detail
