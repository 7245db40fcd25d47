/*
 * Keeps a track's segments in timeline order and edits them by insertion. insertTimeRangeImpl runs
 * checkSource, then tests the times, then clips the range to the source; only after all of that
 * does place change segments_, so a refused insertion leaves the track as it was. A range without
 * an end is accepted only when the source's known length can bound it.
 */
#include "av/AVMutableCompositionTrack.h"

#include <cstdio>

#include "av/AVError.h"
#include "av/detail/ErrorBridge.h"
#include "foundation/NSString.h"

RT_DEFINE_CLASS(AVMutableCompositionTrack) {
  b.method<&AVMutableCompositionTrack::insertTimeRangeImpl>("insertTimeRange:ofTrack:atTime:error:");
}

namespace {

// Each refusal in this class goes through here, so they share one error code and differ only in
// their text.
bool editError(Ref<NSError>* error, const std::string& why) {
  return fdn::fail(error, av::bridge::avError(AVErrorInvalidCompositionEdit, why));
}

// "%g" drops trailing zeros, so 5/2 prints as "2.5 s", and an infinite end prints as "inf s".
std::string seconds(CMTime t) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", CMTimeGetSeconds(t));
  return text;
}

std::string describeRange(CMTimeRange r) {
  return "[" + seconds(r.start) + ", " + seconds(CMTimeRangeGetEnd(r)) + ")";
}

}  // namespace

CMTime AVMutableCompositionTrack::end() const {
  // Segments lie in timeline order without overlap, so the last one also ends last.
  if (segments_.empty()) return kCMTimeZero;
  const Segment& last = segments_.back();
  return CMTimeAdd(last.at, last.sourceRange.duration);
}

CMTimeRange AVMutableCompositionTrack::currentTimeRange() const {
  // Starts at zero even when the first segment does not, so a leading gap counts: one 5 s segment
  // placed at 3 s gives 8 s.
  return segments_.empty() ? kCMTimeRangeZero : CMTimeRange{kCMTimeZero, end()};
}

bool AVMutableCompositionTrack::checkSource(AVAssetTrack* track, Ref<NSError>* error) const {
  if (!track) return editError(error, "no source track to insert from");
  const Source* source = track->source();
  if (!source) return editError(error, "a composition track cannot be the source of an insertion");
  if (track->mediaTypeText() != mediaTypeText())
    return editError(error, "cannot insert a track of type " + track->mediaTypeText() + " from " +
                                source->devicePath + " into a track of type " + mediaTypeText());
  // The first segment can speak for all, because every later one had to match its codec to get in.
  // An empty track takes any codec.
  if (!segments_.empty() && segments_.front().source.codecName != source->codecName)
    return editError(error, "cannot join " + source->codecName + " samples of " + source->devicePath +
                                " to a track of " + segments_.front().source.codecName + " samples");
  return true;
}

bool AVMutableCompositionTrack::insertTimeRangeImpl(CMTimeRange range, AVAssetTrack* track, CMTime at,
                                                    Ref<NSError>* error) {
  if (!checkSource(track, error)) return false;
  const Source& source = *track->source();
  // An infinite duration passes this test, so "from here to the end" reaches the clipping below.
  if (!CMTimeRangeIsValid(range) || CMTimeCompare(range.start, kCMTimeZero) < 0)
    return editError(error, "invalid time range for " + source.devicePath);
  if (!CMTimeIsNumeric(at) || CMTimeCompare(at, kCMTimeZero) < 0)
    return editError(error, "invalid insertion time for " + source.devicePath);
  if (CMTimeRangeIsEmpty(range)) return editError(error, "empty time range for " + source.devicePath);

  const CMTimeRange natural = track->timeRange();
  // A zero or non-numeric duration counts as unknown; clipping to a zero length would turn down
  // every range.
  const bool lengthKnown = CMTimeIsNumeric(natural.duration) && natural.duration.value > 0;
  Segment segment{source, range, at, false};
  if (lengthKnown) {
    // For a 10 s source, a request for [8, 15) is stored as [8, 10) with toSourceEnd set, while
    // [2, 5) stays as it is with the flag off.
    segment.sourceRange = CMTimeRangeGetIntersection(range, natural);
    if (CMTimeRangeIsEmpty(segment.sourceRange))
      return editError(error, "the range " + describeRange(range) + " holds nothing of " + source.devicePath +
                                  ", whose track ends at " + seconds(CMTimeRangeGetEnd(natural)));
    segment.toSourceEnd = CMTimeCompare(CMTimeRangeGetEnd(segment.sourceRange), CMTimeRangeGetEnd(natural)) == 0;
  } else if (!CMTimeIsNumeric(range.duration)) {
    return editError(error, "the length of " + source.devicePath + " is not known: give a range with an end");
  }
  place(std::move(segment));
  return true;
}

// Everything from the insertion time on moves later by the inserted length; a
// segment that spans that time is cut there first.
void AVMutableCompositionTrack::place(Segment segment) {
  const CMTime at = segment.at;
  const CMTime length = segment.sourceRange.duration;
  std::vector<Segment> out;
  // At most two entries are added: the new segment and the head of one that gets cut.
  out.reserve(segments_.size() + 2);
  bool placed = false;
  for (Segment& s : segments_) {
    const CMTime sEnd = CMTimeAdd(s.at, s.sourceRange.duration);
    if (CMTimeCompare(sEnd, at) <= 0) {
      out.push_back(std::move(s));
      continue;
    }
    // Inserting 3 s at 4 s into a segment covering 0 to 10 s leaves a head of 4 s. The rest then
    // starts 4 s further into the source, lasts 6 s and, after the shift below, lands at 7 s. It
    // keeps its toSourceEnd flag; the head stops at the cut, so its flag is cleared.
    if (!placed && CMTimeCompare(s.at, at) < 0) {
      Segment head = s;
      head.sourceRange.duration = CMTimeSubtract(at, s.at);
      head.toSourceEnd = false;
      s.sourceRange.start = CMTimeAdd(s.sourceRange.start, head.sourceRange.duration);
      s.sourceRange.duration = CMTimeSubtract(s.sourceRange.duration, head.sourceRange.duration);
      s.at = at;
      out.push_back(std::move(head));
    }
    // The first segment that ends after the insertion time puts the new one ahead of itself. It
    // shifts by the full length even if a gap before it could have held the insertion.
    if (!placed) {
      out.push_back(segment);
      placed = true;
    }
    s.at = CMTimeAdd(s.at, length);
    out.push_back(std::move(s));
  }
  // Nothing ends after the insertion time, so the segment goes last.
  if (!placed) out.push_back(std::move(segment));
  segments_ = std::move(out);
}
