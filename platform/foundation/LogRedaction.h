// Text without secrets: the one place that decides what a log line, a
// message, a tool's output or a file may show of an address or a header.
//
//   fdn::shownAddress("https://alice:pw@h/a.m4a?sig=S#t")   // "https://h/a.m4a"
//   fdn::withoutSecrets("GET https://alice:pw@h/a?sig=S: timed out")
//                                                  // "GET https://h/a: timed out"
//   fdn::isSecretHeaderField("Set-Cookie")         // true
//
// An address is shown without its user and password (everything of the
// authority up to its last '@') and without its query and fragment (from the
// first '?' or '#' after the authority): stream addresses carry access
// signatures in the query and credentials before the host. An address that
// does not parse shows nothing secret either: an authority that is no
// "host[:port]" (a password with a '/' in it cut it short) loses everything up
// to the last '@' before the query.
//
// The secret header fields are Cookie, Set-Cookie, Authorization and
// Proxy-Authorization (any case). In running text their values ("Name: value",
// "Name = value") become "<masked>" to the end of the value: the line's end,
// or its closing quote when the value is quoted. NSLog passes every line
// through withoutSecrets, and so do the command-line tools; everything else of
// a text is kept as it is.
//
// Thread-safety: pure.
#pragma once

#include <string>
#include <string_view>

namespace fdn {

inline constexpr const char* kRedactedValue = "<masked>";

// Whether a header field's value is a secret, by its name (any case).
bool isSecretHeaderField(std::string_view name);

// The address as it may be shown: without user, password, query and fragment.
std::string shownAddress(std::string_view address);

// `text` with every "scheme://" address in it shown as shownAddress shows it,
// and the values of secret header fields masked.
std::string withoutSecrets(std::string_view text);

}  // namespace fdn
