// Values written from the command line, in the words of the device platform's
// own `defaults` command:
//
//   -string TEXT   -int|-integer N   -float X   -bool|-boolean YES|NO|TRUE|FALSE|1|0
//   -date "2027-01-01 09:30:05 +0000" (or 2027-01-01T09:30:05Z, in UTC)
//   -array ITEM...      -array-add ITEM...      (an item may carry its own type flag)
//   -dict KEY ITEM...   -dict-add KEY ITEM...
//
// A bare value is a string. -data is not supported, and says so.
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/PlistValue.h"
#include "foundation/core/Result.h"

namespace defaults {

enum class WriteMode {
  Set,       ///< the key holds the value
  ArrayAdd,  ///< the items join the end of the key's array (a new one when absent)
  DictAdd,   ///< the entries join the key's dictionary (a new one when absent)
};

struct WriteValue {
  fdn::Value value;
  WriteMode mode = WriteMode::Set;
};

/// The value that `words` (what follows the key) stand for.
fdn::Result<WriteValue> parseWriteValue(const std::vector<std::string>& words);

/// A date in either accepted form, as seconds since 1970.
fdn::Result<fdn::Date> parseDate(const std::string& text);

}  // namespace defaults
