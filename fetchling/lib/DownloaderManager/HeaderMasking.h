// Header dictionaries as the downloader logs them: the values of cookies and
// authorisation fields are replaced, so a log never carries a session secret.
//
//   NSLog("requestHeader:%@", qd::maskedHeaders(request->allHTTPHeaderFields()).get());
//
// Thread-safety: pure.
#pragma once

#include <string_view>

#include "foundation/NSDictionary.h"

namespace qd {

inline constexpr const char* kMaskedValue = "<masked>";

// Whether a field's value is a secret: Cookie, Set-Cookie, Authorization,
// Proxy-Authorization (any case).
bool isSecretField(std::string_view name);
// A copy with every secret value replaced by kMaskedValue; nil for nil.
Ref<NSDictionary> maskedHeaders(NSDictionary* headers);

}  // namespace qd
