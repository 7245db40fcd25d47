// What the merger tests share: a fresh device with a video-only and an audio-only
// file, a merger whose blocks record what they are told, the main run loop on a
// manual clock (so each progress tick is one the test asks for), and a hook on
// the exporter's start that lets a test act at a chosen point of the export.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempDevice.h"
#include "VideoAudioComposition/VideoAudioComposition.h"
#include "foundation/Description.h"
#include "foundation/NSLog.h"

namespace merge_test {

/// Everything the merger's blocks were told, and on which thread.
struct Outcome {
  std::vector<float> progress;
  bool progressOffMain = false;
  int successes = 0;
  int failures = 0;
  bool reportsOffMain = false;
  std::string successPath;
  Ref<NSError> error;
};

/// Holds the export thread at a point until the test lets it go on.
class ExportGate {
 public:
  /// Called on the export thread: blocks there until release() (at most a minute).
  void arriveAndWait();
  bool reached() const;
  void release();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

class MergeFixture : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  /// A merger named `name` (none for nullptr) whose blocks record into outcome.
  Ref<VideoAudioComposition> merger(const char* name, bool withProgressBlock = true);
  /// Runs the merge of `videoFile` and `audioFile`, each with the range [0, seconds).
  void start(VideoAudioComposition* m, const std::string& videoFile, const std::string& audioFile,
                    int64_t seconds);
  /// Runs the main loop until the merge has reported success or failure.
  bool waitForOutcome();
  /// Lets the progress timer tick once.
  static void tick();
  /// Runs the main loop until nothing holds the merger any more.
  static bool waitForRelease(const Weak<VideoAudioComposition>& merger);
  /// Holds the next export at the first progress report of at least `share`.
  void holdExportAt(float share);

  /// Where a merger named `name` writes, as a device path.
  std::string documentsFile(const std::string& name) const { return device.documents() + "/" + name; }

  av_test::TempDevice device;
  std::string video, audio;
  /// Shared with the blocks, which may outlive a test that failed half-way.
  std::shared_ptr<Outcome> record = std::make_shared<Outcome>();
  Outcome& outcome = *record;
  std::shared_ptr<ExportGate> sharedGate = std::make_shared<ExportGate>();
  ExportGate& gate = *sharedGate;
  fdn::LogCapture log{false};

 private:
  /// Every merger the test started: none may outlive it.
  std::vector<Weak<VideoAudioComposition>> started_;
};

}  // namespace merge_test
