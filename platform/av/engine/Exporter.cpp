/*
 * Runs the export through the engine's table as one attempt, or two when the reserved index room
 * falls short.
 */
#include "av/engine/Exporter.h"

#include "av/engine/detail/EngineLibrary.h"

namespace av {

Exporter::Exporter(ExportRequest request) : request_(std::move(request)) {}

Exporter::~Exporter() = default;

Status Exporter::run() {
  if (started_) return Error{ErrorCode::InvalidArgument, "an exporter runs only once"};
  started_ = true;
  if (cancelled_.load()) return Error{ErrorCode::Cancelled, "export cancelled"};
  auto entries = detail::engine();
  if (!entries) return entries.error();
  const auto attempt = (*entries)->exportAttempt;
  detail::Attempt result = attempt(request_, cancelled_, progress_, request_.optimizeForNetworkUse, true);
  // Progress only ever rises within an attempt, so starting the file over does not make the figure
  // fall.
  if (result.roomTooSmall) result = attempt(request_, cancelled_, progress_, true, false);
  // Also true without a second attempt, when no room could be sized and the index was moved
  // straight away.
  usedSlowIndexPath_ = result.movedIndex || result.roomTooSmall;
  if (!result.status) return result.status;
  progress_.store(1.0f);
  if (request_.onProgress) request_.onProgress(1.0f);
  return {};
}

}  // namespace av
