// Writes tracks taken from local media files into one new MPEG-4 file, by stream
// copy: every sample goes out as it came in, with its timestamps moved to where the
// caller placed it. Nothing is decoded or re-encoded.
//
//   av::ExportRequest request;
//   request.outputPath = "/tmp/merged.mp4";
//   request.optimizeForNetworkUse = true;
//   request.tracks.push_back({{av::Segment{"/tmp/v.mp4", 0, wholeRange, av::Time::zero()}}});
//   request.tracks.push_back({{av::Segment{"/tmp/a.m4a", 0, wholeRange, av::Time::zero()}}});
//   av::Exporter exporter(std::move(request));
//   av::Status done = exporter.run();     // blocks; poll progress() from elsewhere
//
// What goes out: output track N is request.tracks[N]. A segment contributes the
// samples of its source track whose presentation time falls in its range; a video
// segment starts at the key frame at or before the range start, since a copied
// stream cannot start elsewhere. A range reaching past the source's end takes what
// exists; a track whose ranges hold no sample at all fails the export. Segments of
// one track follow each other in destination time and must share their codec
// parameters.
//
// Output file: never overwrites (an existing path fails with OutputExists). On any
// failure or cancel the partial file is removed before run() returns. With
// optimizeForNetworkUse the sample index goes ahead of the media data in the same
// single pass: room for it is reserved up front from the sources' sample counts;
// should that room prove too small, the file is written again the slow way (index
// moved in a second pass), never left broken.
//
// Thread-safety: run() once, on one thread. progress() and cancel() may be called
// from any thread at any time, also before and after run().
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "av/engine/Error.h"
#include "av/engine/Time.h"

namespace av {

struct Segment {
  /// The source file.
  std::string path;
  /// Index of the track within the source (TrackInfo::index).
  int track = 0;
  /// The part of the source track to take, on the source's timeline.
  TimeRange source{Time::zero(), Time::infinity()};
  /// Where the range's start lands on the output's timeline.
  Time at = Time::zero();
};

struct TrackPlan {
  /// The pieces of this output track, in destination order.
  std::vector<Segment> segments;
};

struct ExportRequest {
  std::vector<TrackPlan> tracks;
  /// Where the MPEG-4 file goes; nothing may exist there yet.
  std::string outputPath;
  /// Put the sample index (moov) ahead of the media data (mdat).
  bool optimizeForNetworkUse = false;
  /// Room reserved for that index, in bytes; 0 sizes it from the sources' sample
  /// counts. Too little room costs a second pass, never a broken file.
  int64_t reservedIndexBytes = 0;
  /// Called on run()'s thread each time progress() rises; may call cancel().
  std::function<void(float)> onProgress;
};

class Exporter {
 public:
  explicit Exporter(ExportRequest request);
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  /// Writes the file. Returns once it is complete, or has failed or been cancelled
  /// (and its partial file removed). A second call fails with InvalidArgument.
  Status run();

  /// Share of the work done, 0..1: never falls, reaches 1.0 only when run() succeeded.
  float progress() const { return progress_.load(std::memory_order_relaxed); }

  /// Asks a running (or future) run() to stop soon and report Cancelled.
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

  /// True when the last run() had to rewrite the file because the reserved index
  /// room was too small (a figure for tests and benchmarks).
  bool usedSlowIndexPath() const { return usedSlowIndexPath_; }

 private:
  ExportRequest request_;
  std::atomic<float> progress_{0.0f};
  std::atomic<bool> cancelled_{false};
  bool started_ = false;
  bool usedSlowIndexPath_ = false;
};

}  // namespace av
