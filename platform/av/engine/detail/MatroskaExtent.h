// Where a Matroska/WebM file says it ends. Its Segment element, right after the
// EBML header, states its own size when the file was written to a seekable place;
// a file shorter than that has lost its tail. The demuxer reads such a file up to
// the cut without a word, so the engine checks the size itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace av::detail {

/// Bytes the file claims to hold, or nothing when the header leaves it open
/// (live-written files) or cannot be read.
std::optional<int64_t> matroskaDeclaredSize(const std::string& path);

}  // namespace av::detail
