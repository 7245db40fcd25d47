// Header dictionaries as the downloader logs them: the values of the secret
// fields (fdn::isSecretHeaderField: cookies and authorisation) are replaced,
// so a log never carries a session secret.
//
//   NSLog("requestHeader:%@", qd::maskedHeaders(request->allHTTPHeaderFields()).get());
//
// Thread-safety: pure.
#pragma once

#include "foundation/LogRedaction.h"
#include "foundation/NSDictionary.h"

namespace qd {

inline constexpr const char* kMaskedValue = fdn::kRedactedValue;

// A copy with every secret value replaced by kMaskedValue; nil for nil.
Ref<NSDictionary> maskedHeaders(NSDictionary* headers);

}  // namespace qd
