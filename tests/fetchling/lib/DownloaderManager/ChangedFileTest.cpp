// A file replaced on the server between the probe and the ranges: the
// download fails with the reason and leaves no file, whatever the server's
// validators and however it treats If-Range; never a mix of two versions.
#include <gtest/gtest.h>

#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderManager/ReplyJudgement.h"
#include "DownloaderFixture.h"

namespace downloader_test {
namespace {

using media_server::Fault;
using media_server::Validators;

struct ChangeCase {
  const char* name;
  Validators validators;
  bool honourIfRange;
  long long replacementSize;  // the new version's size
  bool ifRangeSent;           // what the ranges must carry
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangedFileTest : public DownloaderTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedFileTest, FailsWithTheReasonAndRemovesThePartialFile) {
  const ChangeCase& c = GetParam();
  std::string newer = patternBytes(static_cast<std::size_t>(c.replacementSize), 77);
  writeFile(dir_ / "www" / "newer.bin", newer);
  // An older time than the served file's, so Last-Modified tells them apart too.
  std::filesystem::last_write_time(dir_ / "www" / "newer.bin",
                                   std::filesystem::last_write_time(dir_ / "www" / "three.bin") - std::chrono::hours(1));
  Fault fault = media_server::replace_after_head("newer.bin");
  fault.validators = c.validators;
  fault.honour_if_range = c.honourIfRange;
  server_->set_fault("/three.bin", fault);

  std::string output = documentsDevicePath("changed.mp4");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  drainMainQueue();

  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(client_->reportsOf("finished").empty());
  EXPECT_EQ(failed[0].errorCode, qd::kDownloadErrorFileChanged) << failed[0].errorText;
  EXPECT_NE(failed[0].errorText.find(qd::kFileChangedText), std::string::npos) << failed[0].errorText;
  EXPECT_FALSE(std::filesystem::exists(host(output)));
  for (const auto& r : server_->requests()) {
    if (r.method == "GET") {
      EXPECT_EQ(!r.if_range.empty(), c.ifRangeSent) << r.range << " If-Range: " << r.if_range;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ChangedFileTest,
    ::testing::Values(
        // The server sends the whole new file for an If-Range of the old one.
        ChangeCase{"ETagAndIfRange", Validators::Both, true, 2 * 10485760 + 1000, true},
        // The server ignores If-Range: the new file's pieces carry its new ETag.
        ChangeCase{"ETagIfRangeIgnored", Validators::Both, false, 2 * 10485760 + 1000, true},
        ChangeCase{"LastModifiedAndIfRange", Validators::LastModifiedOnly, true, 2 * 10485760 + 1000, true},
        ChangeCase{"LastModifiedIfRangeIgnored", Validators::LastModifiedOnly, false, 2 * 10485760 + 1000, true},
        // Without validators only the total can tell: it is another one.
        ChangeCase{"NoValidatorsAnotherTotal", Validators::None, true, 2 * 10485760 + 2000, false},
        ChangeCase{"ETagAnotherTotal", Validators::Both, false, 2 * 10485760 + 2000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Ranges of an unchanged file carry If-Range with the probe's strong ETag, or
// with Last-Modified when the ETag is all there is not.
TEST_F(DownloaderTest, RangesOfAnUnchangedFileAskIfRangeWithTheProbesValidator) {
  Fault lastModifiedOnly;
  lastModifiedOnly.validators = Validators::LastModifiedOnly;
  server_->set_fault("/small.bin", lastModifiedOnly);
  std::string output = documentsDevicePath("same.mp4");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  EXPECT_TRUE(readFile(host(output)) == three_);
  std::string etag;
  for (const auto& r : server_->requests()) {
    if (r.method != "GET") continue;
    ASSERT_FALSE(r.if_range.empty()) << r.range;
    EXPECT_EQ(r.if_range.front(), '"') << r.if_range;
    if (etag.empty()) etag = r.if_range;
    EXPECT_EQ(r.if_range, etag);
  }

  client_ = make<ReportClient>();
  server_->reset_counters();
  std::string second = documentsDevicePath("same-small.mp4");
  start(url("/small.bin"), second);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  for (const auto& r : server_->requests()) {
    if (r.method == "GET") {
      EXPECT_NE(r.if_range.find(" GMT"), std::string::npos) << r.if_range;
    }
  }
}

}  // namespace
}  // namespace downloader_test
