// File assets: their tracks, in file order and of the right media type, with the
// file's own lengths; files that cannot be read give no tracks and say why.
#include <gtest/gtest.h>

#include <functional>

#include "ScratchDir.h"
#include "TempDevice.h"
#include "av/AVMediaFormat.h"
#include "av/AVURLAsset.h"
#include "av/AVError.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// The tests write a media file through a TempDevice, open it as an AVURLAsset and compare what the
// asset reports with what was written. AssetTracks starts from a recipe with one video and one
// audio track, so the expected codecs and length are known beforehand. UnreadableAsset gets its
// URL from a callable stored in the case, which prepares the file on the running test's own
// device. It then checks the empty results together with the load error.
Ref<AVURLAsset> assetAt(const std::string& devicePath) {
  return make<AVURLAsset>(NSURL::fileURLWithPath(devicePath).get(), nullptr);
}

// Arrays hand out plain objects, so the element is narrowed to a track here. The index has to be
// below the array's count, which is why callers assert the count first.
Ref<AVAssetTrack> trackAt(NSArray* tracks, unsigned long i) {
  return refCast<AVAssetTrack>(tracks->objectAtIndex(i));
}

struct TracksCase {
  const char* name;
  test_media::MediaRecipe recipe;
  const char* videoCodec;
  const char* audioCodec;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Failures then show the case name instead of the raw bytes of the parameter.
void PrintTo(const TracksCase& c, std::ostream* os) { *os << c.name; }

class AssetTracks : public ::testing::TestWithParam<TracksCase> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  TempDevice device;
};

TEST_P(AssetTracks, ListsVideoThenAudioWithTheirTypesAndLengths) {
  const TracksCase& c = GetParam();
  const std::string path = device.make("clip", c.recipe);
  ASSERT_FALSE(path.empty());
  auto asset = assetAt(path);
  EXPECT_EQ(asset->loadError(), nullptr);

  auto all = asset->tracks();
  // Fatal on purpose: the next line reads elements 0 and 1.
  ASSERT_EQ(all->count(), 2u);
  auto first = trackAt(all, 0), second = trackAt(all, 1);
  EXPECT_EQ(first->mediaType()->str(), "vide");
  EXPECT_EQ(second->mediaType()->str(), "soun");
  EXPECT_EQ(first->source()->codecName, c.videoCodec);
  EXPECT_EQ(second->source()->codecName, c.audioCodec);
  EXPECT_NE(first->trackID(), second->trackID());

  auto video = asset->tracksWithMediaType(AVMediaTypeVideo);
  auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
  ASSERT_EQ(video->count(), 1u);
  ASSERT_EQ(audio->count(), 1u);
  // Compares pointers, not contents: filtering by type must hand out the very same track objects
  // as the full list, so a fresh but equal track would fail.
  EXPECT_EQ(video->firstObject().get(), first.get());
  EXPECT_EQ(audio->firstObject().get(), second.get());
  for (auto& track : {first, second}) {
    const CMTimeRange range = track->timeRange();
    EXPECT_EQ(CMTimeCompare(range.start, kCMTimeZero), 0);
    // The recipes last 1.0 s, so a length from about 0.9 to 1.1 s passes. Encoded media comes in
    // whole frames and rarely ends exactly on the requested second.
    EXPECT_NEAR(CMTimeGetSeconds(range.duration), c.recipe.seconds, 0.1) << track->mediaTypeText();
  }
  EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), c.recipe.seconds, 0.1);
}

test_media::MediaRecipe both(Container container, VideoCodec v, AudioCodec a) {
  test_media::MediaRecipe r;
  r.container = container;
  r.seconds = 1.0;
  r.video = test_media::VideoRecipe{v, 160, 120, 25, 0};
  // Opus does not support 44100 Hz input, so it gets 48000 while the other codecs use 44100.
  r.audio = test_media::AudioRecipe{a, a == AudioCodec::Opus ? 48000 : 44100, 2};
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, AssetTracks,
    ::testing::Values(TracksCase{"Mp4H264Aac", both(Container::MP4, VideoCodec::H264, AudioCodec::AAC), "h264", "aac"},
                      TracksCase{"MovHevcAac", both(Container::MOV, VideoCodec::HEVC, AudioCodec::AAC), "hevc", "aac"},
                      TracksCase{"WebMVp9Opus", both(Container::WebM, VideoCodec::VP9, AudioCodec::Opus), "vp9", "opus"},
                      TracksCase{"MatroskaAv1Opus", both(Container::Matroska, VideoCodec::AV1, AudioCodec::Opus), "av1",
                                 "opus"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases are built before any fixture exists, so a case cannot hold a finished URL. It holds a
// function that the test body calls with its own device.
struct UnreadableCase {
  const char* name;
  long code;
  const char* mentions;
  /// Makes the file (or not) and gives the URL to open.
  std::function<Ref<NSURL>(const TempDevice&)> url;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableAsset : public ::testing::TestWithParam<UnreadableCase> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  TempDevice device;
};

TEST_P(UnreadableAsset, HasNoTracksAndSaysWhyByDevicePath) {
  auto asset = make<AVURLAsset>(GetParam().url(device).get(), nullptr);
  // Even after a failed load the result has to be an empty array and not null, because count() is
  // called on it directly.
  EXPECT_EQ(asset->tracks()->count(), 0u);
  EXPECT_EQ(asset->tracksWithMediaType(AVMediaTypeAudio)->count(), 0u);
  EXPECT_EQ(CMTimeCompare(asset->duration(), kCMTimeZero), 0);
  auto error = asset->loadError();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domainText(), AVFoundationErrorDomain);
  EXPECT_EQ(error->code(), GetParam().code);
  EXPECT_NE(error->text().find(GetParam().mentions), std::string::npos) << error->text();
  // The error may name the path as the device sees it, but the folder on the host that stands
  // behind it must not appear anywhere in the text.
  EXPECT_EQ(error->text().find(fdn::deviceRoot()), std::string::npos) << "host paths stay hidden: " << error->text();
}

Ref<NSURL> fileURL(const std::string& devicePath) { return NSURL::fileURLWithPath(devicePath); }

// Reads through the host path but writes back through the device path, replacing the whole file.
// The division rounds down, so 1001 bytes become 500.
std::string cutInHalf(const TempDevice& d, const std::string& devicePath) {
  std::string bytes = readAll(d.host(devicePath));
  bytes.resize(bytes.size() / 2);
  return d.write(devicePath, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableAsset,
    ::testing::Values(
        UnreadableCase{"Missing", AVErrorSourceFileNotFound, "/absent.mp4",
                       [](const TempDevice& d) { return fileURL(d.path("absent.mp4")); }},
        UnreadableCase{"NoMedia", AVErrorFileFormatNotRecognized, "notes.m4a is not a media file",
                       [](const TempDevice& d) { return fileURL(d.write(d.path("notes.m4a"), "milk, eggs, bread\n")); }},
        UnreadableCase{"Truncated", AVErrorFileFailedToParse, "cut.m4a",
                       [](const TempDevice& d) {
                         // The beginning of the file survives the cut, so it is still recognised
                         // as media and fails later, while being parsed. That is what separates
                         // this code from the one for the text file above.
                         return fileURL(cutInHalf(d, d.make("cut.m4a", audioRecipe(AudioCodec::AAC, Container::M4A))));
                       }},
        UnreadableCase{"NotAFileURL", AVErrorSourceFileNotFound, "not a local file",
                       [](const TempDevice&) { return NSURL::URLWithString("https://127.0.0.1/clip.mp4"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace av_test
