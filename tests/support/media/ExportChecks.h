// What the export tests hold an output against: the samples that a segment of a
// source must contribute, and comparisons of sample lists.
#pragma once

#include <string>
#include <vector>

#include "PacketDigest.h"
#include "av/engine/Exporter.h"

namespace av_test {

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
