/*
 * Sets up what a merger test works on and takes it down again. The exporter's start method is
 * replaced once per process; the replacement runs whatever the current test put in
 * beforeExportStarts, then the original. holdExportAt uses that to attach a progress observer,
 * which parks the export at the gate until the test releases it. Merges begun through start are
 * noted weakly, so TearDown can cancel what is left and see it go.
 */
#include "MergeFixture.h"

#include <chrono>

#include "ScratchDir.h"
#include "foundation/RunLoop.h"
#include "substrate/Substrate.h"

namespace merge_test {
namespace {

using ExportStart = void (*)(id, SEL, AVAssetExportSession::CompletionHandler*);
ExportStart originalExportStart = nullptr;
// What the running test wants done to a session just before its export starts.
std::function<void(AVAssetExportSession*)> beforeExportStarts;

void hookedExportStart(id self, SEL cmd, AVAssetExportSession::CompletionHandler* handler) {
  // Runs ahead of the original start, so an observer set here is in place before the export can
  // report progress.
  if (beforeExportStarts) beforeExportStarts(static_cast<AVAssetExportSession*>(self));
  originalExportStart(self, cmd, handler);
}

}  // namespace

// The wait gives up the lock while it sleeps, so reached() and release() can get in. Since
// released_ is checked first, a release that came early lets the thread straight through.
void ExportGate::arriveAndWait() {
  std::unique_lock guard(lock_);
  reached_ = true;
  changed_.notify_all();
  changed_.wait_for(guard, std::chrono::minutes(1), [this] { return released_; });
}

bool ExportGate::reached() const {
  std::lock_guard guard(lock_);
  return reached_;
}

void ExportGate::release() {
  std::lock_guard guard(lock_);
  released_ = true;
  changed_.notify_all();
}

void MergeFixture::SetUpTestSuite() {
  av_test::quietLibav();
  // A static, because each suite built on the fixture runs this function: hooking twice would
  // store the hook as its own original, and it would call itself without end.
  static const bool hooked = MSHookMessageEx(AVAssetExportSession::runtimeClass(),
                                             sel("exportAsynchronouslyWithCompletionHandler:"), &hookedExportStart,
                                             &originalExportStart);
  ASSERT_TRUE(hooked);
}

void MergeFixture::SetUp() {
  NSRunLoop::main()->useManualClock();
  using test_media::AudioCodec;
  using test_media::Container;
  using test_media::VideoCodec;
  video = device.make("Ostrelle.mp4", av_test::videoRecipe(VideoCodec::H264, Container::MP4, 2.5));
  audio = device.make("Ostrelle.m4a", av_test::audioRecipe(AudioCodec::AAC, Container::M4A, 2.5));
  ASSERT_FALSE(video.empty() || audio.empty());
}

// A merge the test left running is cancelled, and the clock runs freely until
// its timer has stopped, so no tick of it reaches the next test.
void MergeFixture::TearDown() {
  // Opened before the cancel and the wait below: an export still parked here could not end, and
  // its merger would stay.
  gate.release();
  beforeExportStarts = nullptr;
  NSRunLoop::main()->useSteadyClock();
  for (const auto& weak : started_)
    if (auto m = weak.lock()) m->cancelMerge();
  // The loop above drops its strong reference after each cancel, so nothing here keeps a merger
  // alive while its release is awaited.
  const bool gone = NSRunLoop::main()->runUntil([this] {
    for (const auto& weak : started_)
      if (weak.lock()) return false;
    return true;
  }, 30);
  EXPECT_TRUE(gone) << "a merger outlived its test";
}

Ref<VideoAudioComposition> MergeFixture::merger(const char* name, bool withProgressBlock) {
  auto m = make<VideoAudioComposition>();
  if (name) m->setCompositionName(ns(name));
  std::shared_ptr<Outcome> out = record;
  if (withProgressBlock) {
    m->setProgressBlock(block<void(float)>([out](float p) {
      out->progress.push_back(p);
      if (!isMainThread()) out->progressOffMain = true;
    }).get());
  }
  m->setFailureBlock(block<void(NSError*)>([out](NSError* e) {
    ++out->failures;
    out->error = e;
    if (!isMainThread()) out->reportsOffMain = true;
  }).get());
  return m;
}

void MergeFixture::start(VideoAudioComposition* m, const std::string& videoFile, const std::string& audioFile,
                         int64_t seconds) {
  const CMTimeRange range = CMTimeRangeMake(kCMTimeZero, CMTimeMake(seconds, 1));
  started_.emplace_back(m);
  std::shared_ptr<Outcome> out = record;
  m->compositionVideoUrl(NSURL::fileURLWithPath(videoFile), range, NSURL::fileURLWithPath(audioFile), range,
                         block<void(NSURL*)>([out](NSURL* url) {
                           ++out->successes;
                           out->successPath = textOf(url ? url->path() : nullptr);
                           if (!isMainThread()) out->reportsOffMain = true;
                         }).get());
}

bool MergeFixture::waitForOutcome() {
  return NSRunLoop::main()->runUntil([this] { return outcome.successes + outcome.failures > 0; }, 60);
}

void MergeFixture::tick() { NSRunLoop::main()->advanceClock(0.01); }

bool MergeFixture::waitForRelease(const Weak<VideoAudioComposition>& merger) {
  return NSRunLoop::main()->runUntil([&] { return merger.lock() == nullptr; }, 10);
}

void MergeFixture::holdExportAt(float share) {
  std::shared_ptr<ExportGate> g = sharedGate;
  beforeExportStarts = [g, share](AVAssetExportSession* session) {
    session->setProgressObserver([g, share](float p) {
      // Only the first report that is far enough waits. With a share of 0.3, reports of 0.2, 0.35
      // and 0.5 pass, wait and pass.
      if (p >= share && !g->reached()) g->arriveAndWait();
    });
  };
}

}  // namespace merge_test
