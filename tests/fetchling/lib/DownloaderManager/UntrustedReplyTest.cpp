// Servers that would make a download take bytes it cannot prove are of the
// file it probed, or read without end: pieces that name no validator, later
// ranges sent on to a host that ignores If-Range, a whole other file after
// the first pieces, a body without end, the whole file for every range, and a
// proxy that cuts every reply. Each ends with the probed file exact, with one
// version alone and a line that says so, or with the reason and no file;
// and the server is never made to send much more than the file.
#include <gtest/gtest.h>

#include <map>

#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderFixture.h"

namespace downloader_test {
namespace {

using media_server::Fault;
using media_server::FaultKind;
using media_server::FaultScope;
using media_server::Validators;

enum class Gets { TheProbedFile, TheOtherFile };

struct UntrustedCase {
  const char* name;
  Fault fault;             // on /three.bin; Redirect's location is a path of the other server
  long failure;            // 0: the download succeeds
  Gets gets;               // on success, the file saved
  bool notice;             // a line says the pieces held were dropped
  double mostSent;         // GET body bytes the server sent, at most this many times the file's (0: not checked)
  int retries = -1;        // -1: the fixture's
  bool eachByteOnce = false;  // no byte of the file is asked twice
};

void PrintTo(const UntrustedCase& c, std::ostream* os) { *os << c.name; }

Fault onGets(Fault f) { return media_server::only_on(std::move(f), FaultScope::Get); }

Fault piecesWithoutValidators() {
  Fault f;
  f.validators = Validators::None;
  f.honour_if_range = false;
  return onGets(f);
}

class UntrustedReplyTest : public DownloaderTest, public ::testing::WithParamInterface<UntrustedCase> {
 protected:
  void SetUp() override {
    DownloaderTest::SetUp();
    other_ = patternBytes(three_.size(), 99);
    writeFile(dir_ / "www" / "other.bin", other_);
    // Another host holding another file under the same name, which names no
    // validator and ignores If-Range.
    std::filesystem::create_directories(dir_ / "elsewhere");
    writeFile(dir_ / "elsewhere" / "three.bin", other_);
    media_server::ServerOptions options;
    options.root = (dir_ / "elsewhere").string();
    auto started = media_server::MediaServer::start(options);
    ASSERT_TRUE(started.server) << started.error;
    elsewhere_ = std::move(started.server);
    elsewhere_->set_fault("/three.bin", piecesWithoutValidators());
  }
  void TearDown() override {
    DownloaderTest::TearDown();
    elsewhere_.reset();
  }

  std::string other_;
  std::unique_ptr<media_server::MediaServer> elsewhere_;
};

TEST_P(UntrustedReplyTest, TakesOneVersionAloneOrFails) {
  const UntrustedCase& c = GetParam();
  Fault fault = c.fault;
  if (fault.kind == FaultKind::Redirect) fault.location = elsewhere_->url(fault.location);
  server_->set_fault("/three.bin", fault);
  if (c.retries >= 0) {
    auto settings = qd::downloadSettings();
    settings.retries = c.retries;
    qd::setDownloadSettings(settings);
  }
  std::string output = documentsDevicePath("untrusted.mp4");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  drainMainQueue();

  auto failed = client_->reportsOf("failed");
  if (c.failure == 0) {
    ASSERT_TRUE(failed.empty()) << failed[0].errorText;
    ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
    EXPECT_TRUE(readFile(host(output)) == (c.gets == Gets::TheProbedFile ? three_ : other_))
        << "the file is not the one version it should be";
  } else {
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].errorCode, c.failure) << failed[0].errorText;
    EXPECT_FALSE(std::filesystem::exists(host(output))) << "a file of pieces that prove nothing was kept";
  }
  auto notices = client_->reportsOf("notice");
  EXPECT_EQ(!notices.empty(), c.notice) << (notices.empty() ? "no notice" : notices[0].errorText);
  if (c.notice && !notices.empty()) {
    EXPECT_NE(notices[0].errorText.find("dropped"), std::string::npos) << notices[0].errorText;
  }

  std::int64_t sent = 0;
  std::map<std::string, int> asked;
  for (const auto& r : server_->requests()) {
    if (r.method != "GET" || r.range == "bytes=0-0") continue;
    sent += r.body_bytes;
    if (c.eachByteOnce) {
      EXPECT_EQ(++asked[r.range], 1) << "asked again: " << r.range;
    }
  }
  if (c.mostSent > 0) {
    EXPECT_LE(static_cast<double>(sent), c.mostSent * static_cast<double>(three_.size())) << sent << " bytes sent";
  }
  if (c.eachByteOnce) {
    EXPECT_EQ(sent, static_cast<std::int64_t>(three_.size())) << "bytes were sent twice";
  }
}

constexpr long kChanged = qd::kDownloadErrorFileChanged;

INSTANTIATE_TEST_SUITE_P(
    Servers, UntrustedReplyTest,
    ::testing::Values(
        // The probe named an ETag; the pieces name none, and the server ignores If-Range.
        UntrustedCase{"PiecesThatNameNoValidator", piecesWithoutValidators(), kChanged, Gets::TheProbedFile, false, 0},
        // The first range is the probed file's; the later ones come from a
        // host that holds another file under the name.
        UntrustedCase{"LaterRangesSentToAHostThatIgnoresIfRange",
                      onGets(media_server::after_first(media_server::redirect_to("/three.bin"), 1)), kChanged,
                      Gets::TheProbedFile, false, 0},
        // After a first piece, a range comes back 200 with another file of
        // the same length and no validator: that file alone, and a line.
        UntrustedCase{"AWholeOtherFileAfterAPiece",
                      onGets(media_server::after_first(media_server::whole_other_file("other.bin"), 1)), 0,
                      Gets::TheOtherFile, true, 0},
        // Each request reads its range and one buffer, however much more the
        // server would send; its socket buffers hold a few megabytes more.
        UntrustedCase{"ABodyWithoutEnd", media_server::fault_of(FaultKind::EndlessBody), qd::kDownloadErrorRangeFailed,
                      Gets::TheProbedFile, false, (10485760.0 + 16 * 1048576.0) / (2 * 10485760.0 + 1000), 0},
        // The HEAD offers ranges, every range gets the whole file: it is sent once.
        UntrustedCase{"TheWholeFileForEveryRange", media_server::fault_of(FaultKind::IgnoreRange), 0,
                      Gets::TheProbedFile, false, 1.1},
        // A proxy cuts every reply at 4 MiB: each cut range goes on from its
        // first missing byte, and no byte is sent twice.
        UntrustedCase{"RepliesCutAtFourMegabytes", media_server::drop_after(4 << 20), 0, Gets::TheProbedFile, false,
                      1.0, -1, true},
        // Cut at 1 MiB, a range takes more requests than a range may fail:
        // a cut that brought bytes is no failure.
        UntrustedCase{"RepliesCutAtOneMegabyte", media_server::drop_after(1 << 20), 0, Gets::TheProbedFile, false,
                      1.0, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
