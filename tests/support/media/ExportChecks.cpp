/*
 * Computes which packets of a source track an export of a time range should keep, for comparison
 * by checksum, and builds the export request.
 */
#include "ExportChecks.h"

#include <algorithm>

namespace av_test {

std::vector<test_media::PacketRecord> expectedSamples(const test_media::TrackPackets& source, bool isVideo,
                                                      double start, double duration) {
  const auto& all = source.packets;
  const double end = start + duration;
  const double first = std::max(0.0, all.empty() ? 0 : all.front().ptsSeconds);
  size_t from = 0;
  if (isVideo && start > first) {
    // Video must begin at a key packet: with keys at 0, 2 and 4 s and a start of 3, copying begins
    // at 2.
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].key && all[i].ptsSeconds <= start + 1e-9) from = i;
  }
  std::vector<test_media::PacketRecord> out;
  for (size_t i = from; i < all.size(); ++i) {
    // The end is cut by decode time, the start by presentation time.
    if (all[i].dtsSeconds >= end - 1e-9) break;
    if (!isVideo && start > first && all[i].ptsSeconds < start - 1e-9) continue;
    out.push_back(all[i]);
  }
  return out;
}

std::vector<uint32_t> checksums(const std::vector<test_media::PacketRecord>& packets) {
  std::vector<uint32_t> out;
  for (const auto& p : packets) out.push_back(p.crc);
  return out;
}

av::ExportRequest requestFor(const std::string& out, const std::vector<av::Segment>& segments, bool optimize) {
  av::ExportRequest r;
  r.outputPath = out;
  r.optimizeForNetworkUse = optimize;
  for (const av::Segment& s : segments) r.tracks.push_back(av::TrackPlan{{s}});
  return r;
}

}  // namespace av_test
