// The device's photo album as files: DCIM/100APPLE/IMG_NNNN.MP4, numbered on.
#pragma once

#include <string>

#include "foundation/core/Result.h"

namespace uikit::detail {

// Copies the file at a host path into the album as the next IMG_NNNN.MP4 and
// gives its device path. The copy is written beside its final name and appears
// under that name only once complete; on any failure nothing is left behind.
// Numbers are never reused, not even by two saves at once.
fdn::Result<std::string> addVideoToAlbum(const std::string& sourceHostPath);

// The number the next file gets: one past the highest IMG_NNNN of the album
// folder (a host folder), 1 for an empty or missing folder.
int nextAlbumNumber(const std::string& albumHostDir);

}  // namespace uikit::detail
