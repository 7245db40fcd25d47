// Property-list files: binary or XML bytes to and from fdn::Value.
//
// Reading accepts either form (told apart by the binary magic). Every failure
// is an Error whose message names the source and what is wrong with it: not a
// property list, a damaged binary list, malformed XML, a value this layer
// cannot hold, or a root of the wrong type. Files from outside are measured
// before the parser runs, in time linear in their size: nesting deeper than
// 512 levels, a binary container that holds itself, or binary containers
// shared so often that the values would far outnumber the bytes are refused.
// Reading takes time linear in the values read. Writing is atomic: the target
// is replaced whole or left untouched.
//
//   auto prefs = fdn::readDictionaryFile(fdn::toHost(prefsPath));
//   if (!prefs) { log(prefs.error().message); return; }
//   prefs->set("kEnableFocusMode", true);
//   fdn::Status st = fdn::writePlistFile(fdn::toHost(prefsPath), *prefs);
//
// What does not survive a round trip: a date's fraction of a second in the XML
// form; a date in the second before 2001-01-01 reads back one second late
// (the parser hands out whole seconds toward zero plus an unsigned fraction);
// an unsigned integer above INT64_MAX reads as its two's-complement int64.
// Strings must be UTF-8 without NUL characters to be written.
//
// Paths here are host paths; map device paths with toHost() (DevicePath.h).
//
// Thread-safety: all functions are reentrant.
#pragma once

#include <string>
#include <string_view>

#include "PlistValue.h"
#include "Result.h"

namespace fdn {

enum class PlistFormat { Binary, Xml };

/// Whether bytes begin like a binary property list.
bool looksLikeBinaryPlist(std::string_view bytes);
/// Whether bytes (after leading white space) begin like an XML property list.
bool looksLikeXmlPlist(std::string_view bytes);

/// Parses bytes of either form; sourceName (usually the path) leads every message.
Result<Value> parsePlist(std::string_view bytes, std::string_view sourceName);

/// Like parsePlist, but the root must be a dictionary.
Result<Dictionary> parsePlistDictionary(std::string_view bytes, std::string_view sourceName);

Result<Value> readPlistFile(const std::string& hostPath);
Result<Dictionary> readDictionaryFile(const std::string& hostPath);

/// The bytes of value in the given form. Fails for Null, for strings that are
/// not UTF-8 or hold NUL, and for dates outside 1932-12-14..2069-01-19.
Result<std::string> serializePlist(const Value& value, PlistFormat format);

/// Serialises and atomically replaces hostPath; nothing is written on failure.
Status writePlistFile(const std::string& hostPath, const Value& value,
                      PlistFormat format = PlistFormat::Binary);

}  // namespace fdn
