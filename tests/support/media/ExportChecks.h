// What the export tests hold an output against: the samples that a segment of a
// source must contribute, and comparisons of sample lists.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "MediaMaker.h"
#include "PacketDigest.h"
#include "av/engine/Exporter.h"

namespace av_test {

/// A video-only and an audio-only source to be merged, named for the test list.
struct MergeCase {
  const char* name;
  test_media::MediaRecipe video;
  test_media::MediaRecipe audio;
};

inline void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

/// The samples of `source` that a segment with `range` must take, in decode order:
/// video from the key frame at or before the start, anything else from the start;
/// up to the first sample decoded at or after the end.
std::vector<test_media::PacketRecord> expectedSamples(const test_media::TrackPackets& source, bool isVideo,
                                                      double start, double duration);

/// Payload checksums, in order.
std::vector<uint32_t> checksums(const std::vector<test_media::PacketRecord>& packets);

/// A request for `out` with one single-segment track per entry of `segments`.
av::ExportRequest requestFor(const std::string& out, const std::vector<av::Segment>& segments,
                             bool optimize = true);

}  // namespace av_test
