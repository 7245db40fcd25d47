// The app's standard folders.
#include <gtest/gtest.h>

#include "ScratchDevice.h"
#include "foundation/NSArray.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSString.h"

namespace {

std::vector<std::string> texts(NSArray* list) {
  std::vector<std::string> out;
  for (const auto& item : *list) out.push_back(textOf(item.get()));
  return out;
}

TEST(SearchPaths, FoldersByKindAndDomain) {
  const std::string home = fdn::device::appContainerDir();
  struct Case {
    NSSearchPathDirectory directory;
    NSSearchPathDomainMask domains;
    bool expandTilde;
    std::vector<std::string> expected;
  } cases[] = {
      {NSDocumentDirectory, NSUserDomainMask, YES, {home + "/Documents"}},
      {NSDocumentDirectory, NSUserDomainMask, NO, {"~/Documents"}},
      {NSCachesDirectory, NSUserDomainMask, YES, {home + "/Library/Caches"}},
      {NSApplicationSupportDirectory, NSUserDomainMask, YES, {home + "/Library/Application Support"}},
      {NSDocumentDirectory, NSLocalDomainMask | NSSystemDomainMask, YES, {}},
      {NSLibraryDirectory, NSAllDomainsMask, YES, {home + "/Library", "/Library", "/System/Library"}},
      {NSDocumentDirectory, NSNetworkDomainMask, YES, {}},
      {999, NSUserDomainMask, YES, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texts(NSSearchPathForDirectoriesInDomains(c.directory, c.domains, c.expandTilde)), c.expected)
        << "directory " << c.directory << " domains " << c.domains;
}

TEST(SearchPaths, DocumentsFileAsTheDownloaderBuildsIt) {
  ScratchDevice device;
  auto documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, YES)->lastObject();
  auto file = msg<NSString*>(documents, "stringByAppendingPathComponent:", ns("Ostrelle.mp4"));
  EXPECT_EQ(textOf(file.get()), fdn::device::documentsDir() + "/Ostrelle.mp4");
  EXPECT_EQ(textOf(NSHomeDirectory()), fdn::device::appContainerDir());
  EXPECT_EQ(textOf(NSTemporaryDirectory()), fdn::device::tmpDir() + "/");
}

}  // namespace
