// A folder at a unit's output path is the user's, not an earlier file: the
// download fails naming it, and the folder stays with all it holds.
#include <gtest/gtest.h>

#include "DownloaderFixture.h"

namespace {

using namespace downloader_test;

TEST_F(DownloaderTest, AFolderAtTheOutputPathIsNeverRemoved) {
  for (const char* address : {"/three.bin", "/nothing-here.bin"}) {
    SCOPED_TRACE(address);
    client_ = make<ReportClient>();
    std::string output = documentsDevicePath("Videos");
    std::filesystem::create_directories(host(output));
    writeFile(host(output + "/keep.mp4"), "mine");
    start(url(address), output);
    ASSERT_TRUE(runUntilEnded());
    auto failed = client_->reportsOf("failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(client_->reportsOf("finished").empty());
    EXPECT_TRUE(std::filesystem::is_directory(host(output)));
    EXPECT_EQ(readFile(host(output + "/keep.mp4")), "mine");
  }
}

}  // namespace
