// AVMutableComposition: an asset put together from ranges of other assets' tracks.
//
//   auto composition = AVMutableComposition::composition();
//   auto audio = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid);
//   audio->insertTimeRange(range, sourceTrack, kCMTimeZero, &error);
//
// Tracks keep the order they were added in; an export writes them in that order,
// leaving out tracks that hold nothing.
//
// Thread-safety: one thread at a time. An export takes what it writes from the
// composition when it starts, so later edits do not reach a running export.
#pragma once

#include "av/AVAsset.h"
#include "av/AVMutableCompositionTrack.h"

class AVMutableComposition : public AVAsset {
  RT_DECLARE_CLASS(AVMutableComposition, AVAsset)
 public:
  AVMutableComposition() = default;
  static Ref<AVMutableComposition> composition();

  /// A new empty track of `mediaType`. With kCMPersistentTrackID_Invalid (0) the
  /// composition picks a free ID; a preferred ID already in use, a negative one or
  /// a nil media type gives nil.
  Ref<AVMutableCompositionTrack> addMutableTrackWithMediaType(NSString* mediaType,
                                                              CMPersistentTrackID preferredTrackID) {
    return msg<AVMutableCompositionTrack*>(this, "addMutableTrackWithMediaType:preferredTrackID:", mediaType,
                                           preferredTrackID);
  }

  /// One output track per track that holds segments, in track order.
  bool makeExportPlan(av::bridge::ExportPlan& plan, Ref<NSError>* error) const override;

 private:
  Ref<AVMutableCompositionTrack> addMutableTrackImpl(NSString* mediaType, CMPersistentTrackID preferredTrackID);
  bool idInUse(CMPersistentTrackID id) const;
};
