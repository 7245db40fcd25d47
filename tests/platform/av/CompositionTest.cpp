// Building compositions: track identifiers, where insertions land, what they take
// from their sources, and the edits that are refused without changing anything.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "ScratchDir.h"
#include "TempDevice.h"
#include "av/AVError.h"
#include "av/AVMediaFormat.h"
#include "av/AVMutableComposition.h"
#include "av/AVURLAsset.h"
#include "foundation/Description.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// The tests insert pieces of short generated clips into an AVMutableComposition and look at the
// segments that result. CompositionEdits prepares the source files, one source track and a
// composition with a single empty video track. Its layout() turns the segments into plain numbers,
// which are compared with an expected list or with a snapshot taken before an edit. RefusedEdit
// reuses that fixture and lets each case supply one edit that must fail. Times are whole seconds,
// so most results can be compared exactly.
CMTime seconds(int64_t s) { return CMTimeMake(s, 1); }
// The second argument is a length, not an end: range(1, 1) covers 1 s up to 2 s.
CMTimeRange range(int64_t start, int64_t duration) { return CMTimeRangeMake(seconds(start), seconds(duration)); }

// The asset is a local reference that is gone when this returns, so the tests depend on a track
// staying usable after its caller has let go of the asset.
Ref<AVAssetTrack> firstTrack(const std::string& devicePath, NSString* type) {
  auto asset = make<AVURLAsset>(NSURL::fileURLWithPath(devicePath).get(), nullptr);
  return refCast<AVAssetTrack>(asset->tracksWithMediaType(type)->firstObject());
}

TEST(CompositionTracks, PickFreeIdentifiersAndRefuseTakenOnes) {
  auto composition = AVMutableComposition::composition();
  auto audio = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid);
  auto video = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid);
  ASSERT_TRUE(audio && video);
  EXPECT_EQ(audio->trackID(), 1);
  EXPECT_EQ(video->trackID(), 2);
  // An identifier in use gives null instead of a substitute. The refused calls must not add a
  // track either, which the count of 4 further down confirms.
  EXPECT_EQ(composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 2), nullptr) << "2 is taken";
  auto chosen = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 7);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->trackID(), 7);
  // A request for 0 leaves the choice to the composition. With 1, 2 and 7 taken the answer is 8,
  // so the search continues after the highest identifier and does not fill the gap from 3 to 6.
  EXPECT_EQ(composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0)->trackID(), 8);
  EXPECT_EQ(composition->addMutableTrackWithMediaType(nullptr, 0), nullptr);

  auto tracks = composition->tracks();
  ASSERT_EQ(tracks->count(), 4u);
  EXPECT_EQ(tracks->objectAtIndex(0).get(), audio.get()) << "tracks keep the order they were added in";
  EXPECT_EQ(composition->tracksWithMediaType(AVMediaTypeVideo)->count(), 2u);
  EXPECT_TRUE(CMTimeRangeIsEmpty(audio->timeRange()));
}

// The members are public because the edits in RefusedCase are lambdas outside the class that reach
// into track, source and device.
class CompositionEdits : public ::testing::Test {
 public:
  static void SetUpTestSuite() { quietLibav(); }
  void SetUp() override {
    videoFile = device.make("video.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 3.0));
    audioFile = device.make("audio.m4a", audioRecipe(AudioCodec::AAC, Container::M4A, 3.0));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the files
    // and the source track without checking them again.
    ASSERT_FALSE(videoFile.empty() || audioFile.empty());
    source = firstTrack(videoFile, AVMediaTypeVideo);
    ASSERT_TRUE(source);
    composition = AVMutableComposition::composition();
    track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid);
  }
  /// (start on the composition, start in the source, length) of each segment, in seconds.
  std::vector<std::array<double, 3>> layout() const {
    std::vector<std::array<double, 3>> out;
    for (const auto& s : track->segments())
      out.push_back({CMTimeGetSeconds(s.at), CMTimeGetSeconds(s.sourceRange.start),
                     CMTimeGetSeconds(s.sourceRange.duration)});
    return out;
  }
  // Members are destroyed in reverse order, so the composition, its tracks and the source are
  // released before the device that holds their files.
  TempDevice device;
  std::string videoFile, audioFile;
  Ref<AVAssetTrack> source;
  Ref<AVMutableComposition> composition;
  Ref<AVMutableCompositionTrack> track;
};

TEST_F(CompositionEdits, ARangePastTheSourcesEndTakesWhatExists) {
  Ref<NSError> error;
  // Asks for 213 s of a clip of about 3 s. The insertion succeeds with the part that exists, and
  // the segment records that it runs to the end of its source.
  ASSERT_TRUE(track->insertTimeRange(range(0, 213), source, kCMTimeZero, &error)) << describe(error);
  ASSERT_EQ(track->segments().size(), 1u);
  EXPECT_TRUE(track->segments()[0].toSourceEnd);
  EXPECT_NEAR(CMTimeGetSeconds(track->timeRange().duration), 3.0, 0.05);
  EXPECT_NEAR(CMTimeGetSeconds(composition->duration()), 3.0, 0.05);
}

TEST_F(CompositionEdits, InsertingInsideATrackSplitsItAndMovesTheRestLater) {
  ASSERT_TRUE(track->insertTimeRange(range(0, 2), source, kCMTimeZero, fdn::kIgnoreError));
  // The track ends at 2 s, so inserting at 5 s leaves 2 to 5 s empty. The gap gets no segment of
  // its own and shows only as a jump in the start times.
  ASSERT_TRUE(track->insertTimeRange(range(1, 1), source, seconds(5), fdn::kIgnoreError)) << "after a gap";
  ASSERT_TRUE(track->insertTimeRange(range(0, 1), source, seconds(1), fdn::kIgnoreError)) << "inside the first";
  using L = std::vector<std::array<double, 3>>;
  // The insertion at 1 s cuts the first segment {0, 0, 2} into {0, 0, 1} and {2, 1, 1}, with the
  // new {1, 0, 1} between them. The segment that stood at 5 s moves to 6 s by the inserted length,
  // so the track ends at 6 + 1 = 7 s, gap included.
  EXPECT_EQ(layout(), (L{{0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {6, 1, 1}}));
  EXPECT_EQ(CMTimeGetSeconds(track->timeRange().duration), 7.0);
}

// The test runs each edit twice on the same fixture, so an edit must be repeatable and must not
// rely on being the first call.
struct RefusedCase {
  const char* name;
  const char* mentions;
  std::function<bool(CompositionEdits&, Ref<NSError>*)> edit;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// CompositionEdits derives from the plain Test class, so the parameter comes in through
// WithParamInterface; TEST_P needs both bases.
class RefusedEdit : public CompositionEdits, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedEdit, FailsWithAnErrorAndChangesNothing) {
  // The track starts with one H.264 segment. An unwanted change then has something to disturb, and
  // the case with another codec has something to clash with.
  ASSERT_TRUE(track->insertTimeRange(range(0, 1), source, kCMTimeZero, fdn::kIgnoreError));
  const auto before = layout();
  Ref<NSError> error;
  EXPECT_FALSE(GetParam().edit(*this, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), AVErrorInvalidCompositionEdit);
  EXPECT_NE(error->text().find(GetParam().mentions), std::string::npos) << error->text();
  EXPECT_EQ(layout(), before);
  EXPECT_FALSE(GetParam().edit(*this, fdn::kIgnoreError)) << "also without a place for the error";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEdit,
    ::testing::Values(
        RefusedCase{"NilTrack", "no source track",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      return f.track->insertTimeRange(range(0, 1), nullptr, kCMTimeZero, e);
                    }},
        RefusedCase{"EmptyRange", "empty time range",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      // A length of zero is a valid time but selects nothing, so its message
                      // differs from that of the negative length in the next case.
                      return f.track->insertTimeRange(range(1, 0), f.source, kCMTimeZero, e);
                    }},
        RefusedCase{"NegativeDuration", "invalid time range",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      return f.track->insertTimeRange(range(1, -1), f.source, kCMTimeZero, e);
                    }},
        RefusedCase{"InvalidTime", "invalid insertion time",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      return f.track->insertTimeRange(range(0, 1), f.source, kCMTimeInvalid, e);
                    }},
        RefusedCase{"RangeAfterTheSourcesEnd", "holds nothing of",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      // The source lasts about 3 s, so 10 to 11 s does not touch it at all. A
                      // range that overlaps the source partly is shortened instead of refused.
                      return f.track->insertTimeRange(range(10, 1), f.source, kCMTimeZero, e);
                    }},
        RefusedCase{"OtherMediaType", "type soun",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      return f.track->insertTimeRange(range(0, 1), firstTrack(f.audioFile, AVMediaTypeAudio),
                                                      kCMTimeZero, e);
                    }},
        RefusedCase{"CompositionTrackAsSource", "composition track cannot be the source",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      return f.track->insertTimeRange(range(0, 1), f.track, kCMTimeZero, e);
                    }},
        RefusedCase{"OtherCodec", "cannot join hevc",
                    [](CompositionEdits& f, Ref<NSError>* e) {
                      // The file is made inside the edit, so only this case pays for encoding it.
                      // The requested second fits the clip's length, which leaves the codec as the
                      // reason for refusal.
                      const std::string hevc = f.device.make("hevc.mov", videoRecipe(VideoCodec::HEVC, Container::MOV, 1.0));
                      return f.track->insertTimeRange(range(0, 1), firstTrack(hevc, AVMediaTypeVideo), kCMTimeZero, e);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace av_test
