/*
 * Forwards the probe to the engine's table; a failed load returns before the file is touched.
 */
#include "av/engine/MediaProbe.h"

#include "av/engine/detail/EngineLibrary.h"

namespace av {

Result<MediaInfo> MediaProbe::open(const std::string& path) {
  auto entries = detail::engine();
  if (!entries) return entries.error();
  return (*entries)->probe(path);
}

}  // namespace av
