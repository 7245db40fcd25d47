// Temporary files of download tasks, in the app's tmp folder.
#pragma once

#include <string>

#include "foundation/NSError.h"

namespace net_detail {

struct TempFile {
  std::string hostPath;
  std::string devicePath;
};

// Creates a new empty file with a name no other download uses in
// `deviceFolder` ("" for the app's tmp folder); the error names the folder
// when that is impossible.
bool reserveTempFile(const std::string& deviceFolder, TempFile& out, const std::string& failingURL,
                     Ref<NSError>& error);
void removeTempFile(const std::string& hostPath);
// Whether hostPath names a file that reserveTempFile could have made in
// `deviceFolder`: resume data names nothing else.
bool isTempFilePath(const std::string& deviceFolder, const std::string& hostPath);

}  // namespace net_detail
