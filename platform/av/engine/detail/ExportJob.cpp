#include "av/engine/detail/ExportJob.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "av/engine/detail/IndexRoom.h"
#include "av/engine/detail/TrackLane.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace av::detail {
namespace {

// Progress stops short of 1.0 until the file is complete; the rest is the trailer.
constexpr double kCopyShare = 0.99;

Error cancelledError() { return Error{ErrorCode::Cancelled, "export cancelled"}; }

Result<std::vector<std::unique_ptr<TrackLane>>> openLanes(const ExportRequest& request,
                                                          const std::atomic<bool>* cancel) {
  std::vector<std::unique_ptr<TrackLane>> lanes;
  for (size_t i = 0; i < request.tracks.size(); ++i) {
    auto lane = TrackLane::open(request.tracks[i], static_cast<int>(i), cancel);
    if (!lane) return lane.error();
    lanes.push_back(std::move(*lane));
  }
  return lanes;
}

// The lane whose head sample comes first in decode time, or null when all are done.
TrackLane* earliest(const std::vector<std::unique_ptr<TrackLane>>& lanes) {
  TrackLane* best = nullptr;
  for (const auto& lane : lanes) {
    if (lane->head() && (!best || lane->headSeconds() < best->headSeconds())) best = lane.get();
  }
  return best;
}

int64_t roomFor(const std::vector<std::unique_ptr<TrackLane>>& lanes) {
  std::vector<TrackIndexNeeds> needs;
  for (const auto& lane : lanes) {
    needs.push_back(lane->indexNeeds());
    if (needs.back().samples < 0) return 0;
  }
  return indexRoomBytes(needs);
}

}  // namespace

void ExportJob::publish(double done) {
  const float value = static_cast<float>(std::clamp(done, 0.0, 1.0) * kCopyShare);
  if (value <= progress_.load(std::memory_order_relaxed)) return;
  progress_.store(value, std::memory_order_relaxed);
  if (request_.onProgress) request_.onProgress(value);
}

Attempt ExportJob::write(bool optimize, bool reserve) {
  Attempt attempt;
  if (request_.tracks.empty()) {
    attempt.status = Error{ErrorCode::InvalidArgument, "an export needs at least one track"};
    return attempt;
  }
  if (request_.outputPath.empty()) {
    attempt.status = Error{ErrorCode::InvalidArgument, "an export needs an output path"};
    return attempt;
  }
  auto lanes = openLanes(request_, &cancelled_);
  if (!lanes) {
    attempt.status = lanes.error();
    return attempt;
  }
  auto out = OutputFile::create(request_.outputPath, &cancelled_);
  if (!out) {
    attempt.status = out.error();
    return attempt;
  }
  OutputFile& file = **out;
  std::vector<AVStream*> streams;
  for (const auto& lane : *lanes) {
    auto st = file.addTrackLike(lane->sourceStream(), lane->sourceName());
    if (!st) {
      attempt.status = st.error();
      return attempt;
    }
    streams.push_back(*st);
  }

  IndexPlacement placement = IndexPlacement::AtEnd;
  int64_t room = 0;
  if (optimize && reserve) room = request_.reservedIndexBytes > 0 ? request_.reservedIndexBytes : roomFor(*lanes);
  if (optimize) placement = room > 0 ? IndexPlacement::Reserved : IndexPlacement::MovedAfterwards;
  attempt.movedIndex = placement == IndexPlacement::MovedAfterwards;
  if (Status s = file.writeHeader(placement, room); !s) {
    attempt.status = s;
    return attempt;
  }

  double end = 0;
  for (size_t i = 0; i < lanes->size(); ++i) {
    end = std::max(end, (*lanes)[i]->endSeconds());
    if (Status s = (*lanes)[i]->start(streams[i]->time_base); !s) {
      attempt.status = s;
      return attempt;
    }
    // The muxer drops a track without samples, which would shift every later
    // track out of its requested place.
    if (!(*lanes)[i]->head()) {
      attempt.status = Error{ErrorCode::InvalidArgument, "output track " + std::to_string(i) +
                                                             " gets no samples: its range holds none of " +
                                                             (*lanes)[i]->sourceName()};
      return attempt;
    }
  }
  while (TrackLane* lane = earliest(*lanes)) {
    if (cancelled_.load(std::memory_order_relaxed)) {
      attempt.status = cancelledError();
      return attempt;
    }
    if (end > 0) publish(lane->headSeconds() / end);
    if (Status s = file.write(lane->head()); !s) {
      attempt.status = s;
      return attempt;
    }
    if (Status s = lane->advance(); !s) {
      attempt.status = s;
      return attempt;
    }
  }
  if (cancelled_.load(std::memory_order_relaxed)) {
    attempt.status = cancelledError();
    return attempt;
  }
  Error error{ErrorCode::WriteFailed, {}};
  switch (file.finish(error)) {
    case OutputFile::Finish::Done: break;
    case OutputFile::Finish::ReservationTooSmall: attempt.roomTooSmall = true; [[fallthrough]];
    case OutputFile::Finish::Failed: attempt.status = error; break;
  }
  return attempt;
}

}  // namespace av::detail
