// Log text without secrets: what a line may show of an address or a header.
//
//   NSLog("qd | download failed: %@", ns(fdn::withoutSecrets(textOf(description))).get());
//
// Addresses ("scheme://..."): their query and fragment are dropped, since stream
// addresses carry access signatures there. Cookie, Set-Cookie, Authorization and
// Proxy-Authorization values ("Name: value", "Name = value", any case) are
// replaced by "<masked>" to the end of the value: the line's end, or its closing
// quote when the value is quoted. Everything else is kept as it is.
//
// Thread-safety: pure.
#pragma once

#include <string>
#include <string_view>

namespace fdn {

inline constexpr const char* kRedactedValue = "<masked>";

std::string withoutSecrets(std::string_view text);

}  // namespace fdn
