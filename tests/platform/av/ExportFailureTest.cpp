// Exports that cannot be done: each fails with an error naming its cause, and none
// leaves a file behind (or touches the one that was already there).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ExportChecks.h"
#include "ScratchDir.h"
#include "av/engine/Exporter.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// Each test hands av::Exporter a request it has to turn down, then checks the returned status, its
// message and the state of the disk. A FailureCase holds a function that builds the request from a
// good video, usually by adding one bad source or one bad argument. The helpers below create, cut
// and combine those sources inside the test's own scratch folder. ExportOutput handles the
// situations where a file already stands at the target, so there the bytes are compared instead of
// the file's absence.
struct FailureCase {
  const char* name;
  av::ErrorCode code;
  /// Text the message must contain.
  const char* mentions;
  /// Builds the request; `video` is a good H.264 MP4 source in `dir`.
  std::function<av::ExportRequest(const ScratchDir& dir, const std::string& video)> request;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string out(const ScratchDir& d) { return d.path("out.mp4"); }

// GoogleTest constructs a new fixture for each case, so files from one case are not carried over
// to the next through dir.
class ExportFailure : public ::testing::TestWithParam<FailureCase> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

TEST_P(ExportFailure, ReportsTheCauseAndLeavesNoFile) {
  const std::string video = makeOrFail(dir, "video.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 1.0));
  ASSERT_FALSE(video.empty());
  av::ExportRequest request = GetParam().request(dir, video);
  // The request function returns a value and so cannot use fatal assertions itself. A failure
  // recorded while it made its files is caught here, before the export could fail for the wrong
  // reason.
  ASSERT_FALSE(::testing::Test::HasFailure());
  // Copied first, because the request is moved into the exporter on the next line and its path
  // must not be read afterwards.
  const std::string target = request.outputPath;
  av::Exporter exporter(std::move(request));
  const av::Status done = exporter.run();
  // A status converts to true on success, and error() is read only once this has ruled success
  // out.
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, GetParam().code) << done.error().message;
  EXPECT_NE(done.error().message.find(GetParam().mentions), std::string::npos) << done.error().message;
  EXPECT_FALSE(std::filesystem::exists(target));
  // A finished export reports exactly 1.0, so a failed one has to stay below it.
  EXPECT_LT(exporter.progress(), 1.0f);
}

// The good video comes first and the doubtful source second, so the exporter has to notice a
// problem that is not in its first segment.
av::ExportRequest withAudioFrom(const ScratchDir& d, const std::string& video, const std::string& audio) {
  return requestFor(out(d), {av::Segment{video, 0}, av::Segment{audio, 0}});
}

std::string made(const ScratchDir& d, const char* name, const test_media::MediaRecipe& recipe) {
  return makeOrFail(d, name, recipe);
}

// keep is the fraction of bytes to retain, between 0 and 1, and the result is rounded down: 0.5 of
// 1001 bytes is 500. The shortened copy gets a new name with "cut-" in front, which is the name
// the expected messages contain, and the original stays whole.
std::string cut(const ScratchDir& d, const std::string& path, double keep) {
  std::string bytes = readAll(path);
  bytes.resize(static_cast<size_t>(bytes.size() * keep));
  return d.write("cut-" + std::filesystem::path(path).filename().string(), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFailure,
    ::testing::Values(
        FailureCase{"MissingSource", av::ErrorCode::FileNotFound, "absent.m4a",
                    [](const ScratchDir& d, const std::string& v) { return withAudioFrom(d, v, d.path("absent.m4a")); }},
        FailureCase{"SourceIsNoMedia", av::ErrorCode::NotMedia, "notes.m4a",
                    [](const ScratchDir& d, const std::string& v) {
                      return withAudioFrom(d, v, d.write("notes.m4a", "shopping list: milk, eggs\n"));
                    }},
        FailureCase{"SourceIsTruncated", av::ErrorCode::Truncated, "cut-audio.m4a",
                    [](const ScratchDir& d, const std::string& v) {
                      return withAudioFrom(d, v, cut(d, made(d, "audio.m4a", audioRecipe(AudioCodec::AAC, Container::M4A)), 0.5));
                    }},
        FailureCase{"WebMSourceIsTruncated", av::ErrorCode::Truncated, "cut-audio.webm",
                    [](const ScratchDir& d, const std::string& v) {
                      return withAudioFrom(d, v, cut(d, made(d, "audio.webm", audioRecipe(AudioCodec::Opus, Container::WebM)), 0.7));
                    }},
        FailureCase{"PcmAudio", av::ErrorCode::UnsupportedCodec, "pcm_s16le",
                    [](const ScratchDir& d, const std::string& v) {
                      // Matroska can carry PCM, so the source itself opens normally and the
                      // refusal concerns the codec, which the message has to name. The FLAC case
                      // works the same way.
                      return withAudioFrom(d, v, made(d, "pcm.mkv", audioRecipe(AudioCodec::PCM, Container::Matroska)));
                    }},
        FailureCase{"FlacAudio", av::ErrorCode::UnsupportedCodec, "flac",
                    [](const ScratchDir& d, const std::string& v) {
                      return withAudioFrom(d, v, made(d, "flac.mkv", audioRecipe(AudioCodec::FLAC, Container::Matroska)));
                    }},
        FailureCase{"NoSuchTrack", av::ErrorCode::NoSuchTrack, "no track 2",
                    [](const ScratchDir& d, const std::string& v) { return requestFor(out(d), {av::Segment{v, 2}}); }},
        FailureCase{"NoTracks", av::ErrorCode::InvalidArgument, "at least one track",
                    [](const ScratchDir& d, const std::string&) { return requestFor(out(d), {}); }},
        FailureCase{"NegativeStart", av::ErrorCode::InvalidArgument, "negative",
                    [](const ScratchDir& d, const std::string& v) {
                      // Only the start is wrong here: it lies one second before zero, while the
                      // open end would be acceptable.
                      return requestFor(out(d), {av::Segment{v, 0, {av::Time{-1, 1}, av::Time::infinity()}}});
                    }},
        FailureCase{"RangeBeyondTheEnd", av::ErrorCode::InvalidArgument, "no samples",
                    [](const ScratchDir& d, const std::string& v) {
                      // The video lasts about 1 s and the range starts at 5 s, so its times are
                      // well formed but no sample falls inside.
                      return requestFor(out(d), {av::Segment{v, 0, {av::Time{5, 1}, av::Time{1, 1}}}});
                    }},
        FailureCase{"OutputFolderMissing", av::ErrorCode::WriteFailed, "no-such-dir",
                    [](const ScratchDir& d, const std::string& v) {
                      // The parent folder is not created beforehand, and the exporter is expected
                      // to report that instead of creating it.
                      return requestFor(d.path("no-such-dir/out.mp4"), {av::Segment{v, 0}});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

class ExportOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  void SetUp() override {
    video = makeOrFail(dir, "video.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 1.0));
    ASSERT_FALSE(video.empty());
  }
  ScratchDir dir;
  std::string video;
};

TEST_F(ExportOutput, AnExistingFileIsNeitherOverwrittenNorRemoved) {
  // The content is plain text, so even a partly written export would show up when the bytes are
  // compared at the end.
  const std::string target = dir.write("out.mp4", "somebody else's file");
  const av::Status done = av::Exporter(requestFor(target, {av::Segment{video, 0}})).run();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, av::ErrorCode::OutputExists);
  EXPECT_NE(done.error().message.find("already exists"), std::string::npos) << done.error().message;
  EXPECT_EQ(readAll(target), "somebody else's file");
}

// An exporter runs once. By the second call the output exists as well, yet the expected code is
// InvalidArgument and not OutputExists, so the repeated run has to be recognised before the target
// is looked at.
TEST_F(ExportOutput, ASecondRunIsRefusedAndKeepsTheFirstFile) {
  const std::string target = dir.path("out.mp4");
  av::Exporter exporter(requestFor(target, {av::Segment{video, 0}}));
  ASSERT_TRUE(exporter.run());
  // Taken between the two runs, so the last check covers the content of the file and not just its
  // presence.
  const std::string first = readAll(target);
  const av::Status again = exporter.run();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, av::ErrorCode::InvalidArgument);
  EXPECT_EQ(readAll(target), first);
}

}  // namespace
}  // namespace av_test
