/*
 * Forwards a picture request to the engine, loaded first if need be; a load failure becomes this
 * call's error.
 */
#include "av/engine/FrameDecoder.h"

#include "av/engine/detail/EngineLibrary.h"

namespace av {

Result<VideoPicture> decodePictureAt(const std::string& path, double seconds, int maxWidth, int maxHeight) {
  auto entries = detail::engine();
  if (!entries) return entries.error();
  return (*entries)->decodePicture(path, seconds, maxWidth, maxHeight);
}

}  // namespace av
