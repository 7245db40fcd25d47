// Reads every sample of one track of a file, with a checksum of its payload, so a
// test can hold an output against its inputs sample for sample.
//
//   auto in = test_media::readTrackPackets("/tmp/v.mp4", 0);
//   for (const test_media::PacketRecord& p : in->packets) use(p.ptsSeconds, p.crc);
//
// Thread-safety: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "av/engine/Error.h"

namespace test_media {

struct PacketRecord {
  /// Timestamps in the track's time base, and the same in seconds.
  int64_t pts = 0;
  int64_t dts = 0;
  int64_t duration = 0;
  double ptsSeconds = 0;
  double dtsSeconds = 0;
  bool key = false;
  int size = 0;
  /// CRC-32 of the payload.
  uint32_t crc = 0;
};

struct TrackPackets {
  /// The track's time base as num/den seconds.
  int timeBaseNum = 1;
  int timeBaseDen = 1;
  std::string codecName;
  std::vector<PacketRecord> packets;
};

av::Result<TrackPackets> readTrackPackets(const std::string& path, int track);

}  // namespace test_media
