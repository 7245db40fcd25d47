// The samples of one output track, read in decode order from the sources of its
// segments one after another, each sample already moved onto the output timeline.
//
// A lane holds at most one sample at a time (its head), so an export holds one
// sample per output track however long the media is.
//
// Thread-safety: one thread; `cancelFlag` may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "av/engine/Error.h"
#include "av/engine/Exporter.h"
#include "av/engine/detail/IndexRoom.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVPacket;
struct AVStream;

namespace av::detail {

class InputFile;

class TrackLane {
 public:
  /// Opens and checks every source of `plan`; `number` is the output track's position.
  static Result<std::unique_ptr<TrackLane>> open(const TrackPlan& plan, int number,
                                                 const std::atomic<bool>* cancelFlag);
  ~TrackLane();
  TrackLane(const TrackLane&) = delete;
  TrackLane& operator=(const TrackLane&) = delete;

  /// The first segment's source track, whose parameters the output track copies.
  const AVStream* sourceStream() const;
  /// "track 1 of /path/file.webm", for messages.
  std::string sourceName() const;
  /// Upper bound of the samples this lane will write (-1 when it cannot tell).
  TrackIndexNeeds indexNeeds() const;
  /// About the sample bytes this lane will write, lead-in before a range's start
  /// left out (-1 when it cannot tell).
  int64_t mediaBytes() const;
  /// Where the lane's last segment ends on the output timeline, in seconds (0 if unknown).
  double endSeconds() const;

  /// Starts reading; timestamps come out in `outputTimeBase`. Loads the first head.
  Status start(AVRational outputTimeBase);
  /// The next sample to write, or null once the lane is exhausted.
  AVPacket* head() const { return done_ ? nullptr : packet_; }
  /// Decode time of the head in seconds on the output timeline.
  double headSeconds() const;
  /// Replaces the head (after the caller has handed it to the muxer).
  Status advance();

 private:
  struct Piece;
  explicit TrackLane(int number);
  Status addPiece(const Segment& segment, const std::atomic<bool>* cancelFlag);
  static void placeRange(Piece& piece, const Segment& segment, const InputFile& file);
  Status readIntoHead();
  Status seekToStart(Piece& piece);
  void fillMissingTimes(Piece& piece);
  void moveToOutputTimeline(const Piece& piece);

  int number_;
  std::vector<std::unique_ptr<Piece>> pieces_;
  size_t current_ = 0;
  AVRational outTimeBase_{1, 1};
  AVPacket* packet_ = nullptr;
  bool done_ = true;
  int64_t lastOutDts_ = 0;
  bool wroteAny_ = false;
  int64_t shift_ = 0;
};

}  // namespace av::detail
