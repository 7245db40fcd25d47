// Default file names of the downloaders: the moment of the download as
// "yyyyMMddHHmmss" (the calendar year: "YYYY", the week-based year, names
// files after the wrong year in the last days of December) plus ".mp4", in
// the app's Documents folder.
//
// Thread-safety: pure apart from reading the clock and the file system.
#pragma once

#include "foundation/NSDate.h"
#include "foundation/NSString.h"

namespace qd {

inline constexpr const char* kTimestampPattern = "yyyyMMddHHmmss";

// The Documents folder (the last user-domain entry, tilde expanded).
Ref<NSString> documentsDirectory();
// "<Documents>/<timestamp of date>.mp4".
Ref<NSString> timestampPath(NSDate* date);
// The same, with "-1", "-2", ... before ".mp4" while a file of that name exists.
Ref<NSString> freeTimestampPath(NSDate* date);

}  // namespace qd
