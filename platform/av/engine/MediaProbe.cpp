#include "av/engine/MediaProbe.h"

#include "av/engine/detail/InputFile.h"

namespace av {

Result<MediaInfo> MediaProbe::open(const std::string& path) {
  auto file = detail::InputFile::open(path, nullptr, detail::InputFile::Depth::Describe);
  if (!file) return file.error();
  return (*file)->describe();
}

}  // namespace av
