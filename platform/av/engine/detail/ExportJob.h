// One attempt at writing an export: open the sources, create the file, copy the
// samples in decode-time order across tracks, complete the file.
//
// Thread-safety: one thread; the flags it is handed may be touched by others.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "av/engine/EngineEntries.h"
#include "av/engine/Error.h"
#include "av/engine/Exporter.h"
#include "av/engine/detail/OutputFile.h"
#include "av/engine/detail/TrackLane.h"

namespace av::detail {

class ExportJob {
 public:
  ExportJob(const ExportRequest& request, const std::atomic<bool>& cancelled,
            std::atomic<float>& progress)
      : request_(request), cancelled_(cancelled), progress_(progress) {}

  /// Writes the file; `optimize` asks for the index ahead of the media data and
  /// `reserve` for doing that in one pass with reserved room.
  Attempt write(bool optimize, bool reserve);

 private:
  Status prepare();
  Status writeHeader(bool optimize, bool reserve, Attempt& attempt);
  Status startLanes();
  Status copySamples();
  void publish(double done);
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  const ExportRequest& request_;
  const std::atomic<bool>& cancelled_;
  std::atomic<float>& progress_;
  std::vector<std::unique_ptr<TrackLane>> lanes_;
  std::unique_ptr<OutputFile> file_;
  std::vector<AVStream*> streams_;
  /// Where the last track ends on the output timeline, in seconds.
  double end_ = 0;
};

}  // namespace av::detail
