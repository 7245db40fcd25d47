// Temporary files of download tasks, in the app's tmp folder.
#pragma once

#include <string>

#include "foundation/NSError.h"

namespace net_detail {

struct TempFile {
  std::string hostPath;
  std::string devicePath;
};

// Creates a new empty file with a name no other download uses; the error
// names the folder when that is impossible.
bool reserveTempFile(TempFile& out, const std::string& failingURL, Ref<NSError>& error);
void removeTempFile(const std::string& hostPath);

}  // namespace net_detail
