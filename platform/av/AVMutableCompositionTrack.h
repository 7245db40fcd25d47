// AVMutableCompositionTrack: a track of a composition, made of segments, each a
// time range of a file track placed at a time on the composition's timeline.
//
//   Ref<NSError> error;
//   if (!videoTrack->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(10, 1)),
//                                    sourceTrack, kCMTimeZero, &error))
//     NSLog("%@", error.get());
//
// Inserting at a time inside the track moves everything from that time on later
// by the inserted length (a segment there is split in two); inserting past the
// end leaves a gap. The range is clipped to the source track: a range reaching
// past its end takes what exists. It is an error, with nothing changed, when the
// source track is nil or itself a composition track, is of another media type or
// codec than the track, or when the range is invalid, empty, or holds nothing of
// the source.
//
// Thread-safety: the composition's thread only.
#pragma once

#include <vector>

#include "av/AVAssetTrack.h"
#include "foundation/FileErrors.h"

class AVMutableCompositionTrack : public AVAssetTrack {
  RT_DECLARE_CLASS(AVMutableCompositionTrack, AVAssetTrack)
 public:
  struct Segment {
    /// The file track the samples come from.
    AVAssetTrack::Source source;
    /// The part of the source track taken, on the source's timeline (clipped to it).
    CMTimeRange sourceRange;
    /// Where sourceRange.start lands on the composition's timeline.
    CMTime at;
    /// The range reaches the source track's end: take whatever the file holds there.
    bool toSourceEnd = false;
  };

  AVMutableCompositionTrack(NSString* mediaType, CMPersistentTrackID trackID) : AVAssetTrack(mediaType, trackID) {}

  bool insertTimeRange(CMTimeRange range, AVAssetTrack* track, CMTime at, Ref<NSError>* error) {
    return msg<bool>(this, "insertTimeRange:ofTrack:atTime:error:", range, track, at, error);
  }

  /// The segments in timeline order.
  const std::vector<Segment>& segments() const { return segments_; }

 protected:
  CMTimeRange currentTimeRange() const override;

 private:
  bool insertTimeRangeImpl(CMTimeRange range, AVAssetTrack* track, CMTime at, Ref<NSError>* error);
  bool checkSource(AVAssetTrack* track, Ref<NSError>* error) const;
  void place(Segment segment);
  CMTime end() const;

  std::vector<Segment> segments_;
};
