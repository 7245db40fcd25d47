// What the export session tests share: a fresh device, compositions of an audio
// and a video file, a session set up the way the merger sets it up, and a bounded
// wait for its completion handler.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "ScratchDir.h"
#include "TempDevice.h"
#include "av/AVAssetExportSession.h"
#include "av/AVMediaFormat.h"
#include "av/AVMutableComposition.h"
#include "av/AVURLAsset.h"
#include "foundation/Description.h"
#include "foundation/RunLoop.h"

namespace av_test {

/// A range that takes a source track whole.
inline constexpr CMTimeRange kWhole{kCMTimeZero, kCMTimePositiveInfinity};

/// What the completion handler saw.
struct CompletionLog {
  std::atomic<int> calls{0};
  std::atomic<bool> onMainThread{false};
  std::atomic<long> statusSeen{-1};
};

class ExportSessionFixture : public ::testing::Test {
 public:
  static void SetUpTestSuite() { quietLibav(); }

  /// Where sessionFor() writes, as a device path.
  std::string outputPath() const { return device.documents() + "/out.mp4"; }

  /// The first track of `type` in a file; fails the test when there is none.
  static Ref<AVAssetTrack> firstTrackOf(const std::string& devicePath, NSString* type) {
    auto asset = make<AVURLAsset>(NSURL::fileURLWithPath(devicePath).get(), nullptr);
    auto track = refCast<AVAssetTrack>(asset->tracksWithMediaType(type)->firstObject());
    if (!track) ADD_FAILURE() << devicePath << " has no " << textOf(type) << " track: " << describe(asset->loadError());
    return track;
  }

  /// An audio track and then a video track, each one range of its file at time zero.
  static Ref<AVMutableComposition> audioThenVideo(const std::string& audio, CMTimeRange audioRange,
                                                  const std::string& video, CMTimeRange videoRange) {
    auto composition = AVMutableComposition::composition();
    const struct {
      const std::string& file;
      NSString* type;
      CMTimeRange range;
    } parts[] = {{audio, AVMediaTypeAudio, audioRange}, {video, AVMediaTypeVideo, videoRange}};
    for (const auto& part : parts) {
      auto track = composition->addMutableTrackWithMediaType(part.type, kCMPersistentTrackID_Invalid);
      Ref<NSError> error;
      if (!track->insertTimeRange(part.range, firstTrackOf(part.file, part.type), kCMTimeZero, &error))
        ADD_FAILURE() << "cannot insert " << part.file << ": " << describe(error);
    }
    return composition;
  }

  /// A session writing `asset` to outputPath(): MPEG-4, index ahead of the media.
  Ref<AVAssetExportSession> sessionFor(AVAsset* asset) const {
    auto session = make<AVAssetExportSession>(asset, AVAssetExportPresetHighestQuality);
    session->setOutputFileType(AVFileTypeMPEG4);
    session->setOutputURL(NSURL::fileURLWithPath(outputPath()).get());
    session->setShouldOptimizeForNetworkUse(true);
    return session;
  }

  /// Starts the export and runs the main loop until the handler has been called
  /// (fails the test if that takes over a minute).
  static std::shared_ptr<CompletionLog> exportAndWait(AVAssetExportSession* session) {
    auto log = std::make_shared<CompletionLog>();
    Ref<AVAssetExportSession> keep(session);
    session->exportAsynchronouslyWithCompletionHandler(block([log, keep] {
      log->statusSeen = keep->status();
      log->onMainThread = isMainThread();
      ++log->calls;
    }).get());
    EXPECT_TRUE(NSRunLoop::main()->runUntil([&] { return log->calls.load() > 0; }, 60)) << "no completion";
    return log;
  }

  TempDevice device;
};

}  // namespace av_test
