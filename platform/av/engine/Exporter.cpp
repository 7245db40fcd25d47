#include "av/engine/Exporter.h"

#include "av/engine/detail/ExportJob.h"

namespace av {
namespace {

// Each attempt is a job of its own; a failed job removes its file as it goes.
detail::Attempt attempt(const ExportRequest& request, const std::atomic<bool>& cancelled,
                        std::atomic<float>& progress, bool optimize, bool reserve) {
  detail::ExportJob job(request, cancelled, progress);
  return job.write(optimize, reserve);
}

}  // namespace

Exporter::Exporter(ExportRequest request) : request_(std::move(request)) {}

Exporter::~Exporter() = default;

Status Exporter::run() {
  if (started_) return Error{ErrorCode::InvalidArgument, "an exporter runs only once"};
  started_ = true;
  if (cancelled_.load()) return Error{ErrorCode::Cancelled, "export cancelled"};
  detail::Attempt result = attempt(request_, cancelled_, progress_, request_.optimizeForNetworkUse, true);
  if (result.roomTooSmall) result = attempt(request_, cancelled_, progress_, true, false);
  usedSlowIndexPath_ = result.movedIndex || result.roomTooSmall;
  if (!result.status) return result.status;
  progress_.store(1.0f);
  if (request_.onProgress) request_.onProgress(1.0f);
  return {};
}

}  // namespace av
