#include "av/engine/detail/ExportJob.h"

#include <algorithm>

#include "av/engine/detail/IndexRoom.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace av::detail {
namespace {

// Progress stops short of 1.0 until the file is complete; the rest is the trailer.
constexpr double kCopyShare = 0.99;
// File type box and the media data box's header, with room to spare.
constexpr int64_t kHeaderBytes = 64 * 1024;

Error cancelledError() { return Error{ErrorCode::Cancelled, "export cancelled"}; }

// The lane whose head sample comes first in decode time, or null when all are done.
TrackLane* earliest(const std::vector<std::unique_ptr<TrackLane>>& lanes) {
  TrackLane* best = nullptr;
  for (const auto& lane : lanes) {
    if (lane->head() && (!best || lane->headSeconds() < best->headSeconds())) best = lane.get();
  }
  return best;
}

// The sample bytes all lanes will write, or 0 when some lane cannot tell.
int64_t mediaBytes(const std::vector<std::unique_ptr<TrackLane>>& lanes) {
  int64_t total = 0;
  for (const auto& lane : lanes) {
    const int64_t bytes = lane->mediaBytes();
    if (bytes < 0) return 0;
    total += bytes;
  }
  return total;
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

Attempt ExportJob::write(bool optimize, bool reserve) {
  Attempt attempt;
  attempt.status = prepare();
  if (attempt.status) attempt.status = writeHeader(optimize, reserve, attempt);
  if (attempt.status) attempt.status = startLanes();
  if (attempt.status) attempt.status = copySamples();
  if (!attempt.status) return attempt;  // the file removes itself
  Error error{ErrorCode::WriteFailed, {}};
  switch (file_->finish(error)) {
    case OutputFile::Finish::Done: break;
    case OutputFile::Finish::ReservationTooSmall: attempt.roomTooSmall = true; [[fallthrough]];
    case OutputFile::Finish::Failed: attempt.status = error; break;
  }
  return attempt;
}

// Sources first: a request that cannot be served creates no file at all.
Status ExportJob::prepare() {
  if (request_.tracks.empty()) return Error{ErrorCode::InvalidArgument, "an export needs at least one track"};
  if (request_.outputPath.empty()) return Error{ErrorCode::InvalidArgument, "an export needs an output path"};
  for (size_t i = 0; i < request_.tracks.size(); ++i) {
    auto lane = TrackLane::open(request_.tracks[i], static_cast<int>(i), &cancelled_);
    if (!lane) return lane.error();
    end_ = std::max(end_, (*lane)->endSeconds());
    lanes_.push_back(std::move(*lane));
  }
  auto file = OutputFile::create(request_.outputPath, &cancelled_);
  if (!file) return file.error();
  file_ = std::move(*file);
  for (const auto& lane : lanes_) {
    auto st = file_->addTrackLike(lane->sourceStream(), lane->sourceName());
    if (!st) return st.error();
    streams_.push_back(*st);
  }
  return {};
}

Status ExportJob::writeHeader(bool optimize, bool reserve, Attempt& attempt) {
  IndexPlacement placement = IndexPlacement::AtEnd;
  int64_t room = 0;
  if (optimize) {
    if (reserve) room = request_.reservedIndexBytes > 0 ? request_.reservedIndexBytes : roomFor(lanes_);
    placement = room > 0 ? IndexPlacement::Reserved : IndexPlacement::MovedAfterwards;
  }
  attempt.movedIndex = placement == IndexPlacement::MovedAfterwards;
  if (const int64_t media = mediaBytes(lanes_); media > 0) file_->reserveSpace(kHeaderBytes + room + media);
  return file_->writeHeader(placement, room);
}

// The output time bases are the muxer's choice, known only once the header is out.
Status ExportJob::startLanes() {
  for (size_t i = 0; i < lanes_.size(); ++i) {
    if (Status s = lanes_[i]->start(streams_[i]->time_base); !s) return s;
    // The muxer drops a track without samples, which would shift every later
    // track out of its requested place.
    if (!lanes_[i]->head()) {
      return Error{ErrorCode::InvalidArgument, "output track " + std::to_string(i) +
                                                   " gets no samples: its range holds none of " +
                                                   lanes_[i]->sourceName()};
    }
  }
  return {};
}

Status ExportJob::copySamples() {
  while (TrackLane* lane = earliest(lanes_)) {
    if (isCancelled()) return cancelledError();
    if (end_ > 0) publish(lane->headSeconds() / end_);
    if (Status s = file_->write(lane->head()); !s) return s;
    if (Status s = lane->advance(); !s) return s;
  }
  return isCancelled() ? Status(cancelledError()) : Status();
}

void ExportJob::publish(double done) {
  const float value = static_cast<float>(std::clamp(done, 0.0, 1.0) * kCopyShare);
  if (value <= progress_.load(std::memory_order_relaxed)) return;
  progress_.store(value, std::memory_order_relaxed);
  if (request_.onProgress) request_.onProgress(value);
}

}  // namespace av::detail
