// The engine's side of its entry table (EngineEntries.h): the one symbol that
// libmedia_engine.so exports.
#include "av/engine/EngineEntries.h"

#include <new>

#include "av/engine/detail/ExportJob.h"
#include "av/engine/detail/InputFile.h"
#include "av/engine/detail/LibavLimits.h"

namespace av::detail {
namespace {

// The engine's own allocations (names, sample tables, buffers) fail by
// throwing; they end here, as the error of the call, not as the end of the
// program. Whatever was half made is released on the way, a partial output
// file included.
Error outOfMemory(const std::string& what) { return Error{ErrorCode::OutOfMemory, "out of memory " + what}; }

Result<MediaInfo> probe(const std::string& path) {
  try {
    auto file = InputFile::open(path, nullptr, InputFile::Depth::Describe);
    if (!file) return file.error();
    return (*file)->describe();
  } catch (const std::bad_alloc&) {
    return outOfMemory("reading " + path);
  }
}

// Each attempt is a job of its own; a failed job removes its file as it goes.
Attempt exportAttempt(const ExportRequest& request, const std::atomic<bool>& cancelled,
                      std::atomic<float>& progress, bool optimize, bool reserve) {
  try {
    ExportJob job(request, cancelled, progress);
    return job.write(optimize, reserve);
  } catch (const std::bad_alloc&) {
    return Attempt{outOfMemory("writing " + request.outputPath)};
  }
}

constexpr EngineEntries kEntries{
    kEngineEntriesVersion,
    &probe,
    &exportAttempt,
    &setEngineMessageSink,
};

}  // namespace
}  // namespace av::detail

extern "C" __attribute__((visibility("default"))) const av::detail::EngineEntries* media_engine_entries() {
  return &av::detail::kEntries;
}
