#include "av/engine/Exporter.h"

#include "av/engine/detail/ExportJob.h"

namespace av {

Exporter::Exporter(ExportRequest request) : request_(std::move(request)) {}

Exporter::~Exporter() = default;

Status Exporter::run() {
  if (started_) return Error{ErrorCode::InvalidArgument, "an exporter runs only once"};
  started_ = true;
  if (cancelled_.load()) return Error{ErrorCode::Cancelled, "export cancelled"};
  detail::ExportJob job(request_, cancelled_, progress_);
  detail::Attempt attempt = job.write(request_.optimizeForNetworkUse, true);
  if (attempt.roomTooSmall) attempt = job.write(true, false);
  usedSlowIndexPath_ = attempt.movedIndex || attempt.roomTooSmall;
  if (!attempt.status) return attempt.status;
  progress_.store(1.0f);
  if (request_.onProgress) request_.onProgress(1.0f);
  return {};
}

}  // namespace av
