// How fetchling-download shows progress: one line per second, or one line on
// a terminal that is rewritten in place.
#pragma once

#include <string>

namespace fetchling_download {

struct ProgressSample {
  long long total = -1;     // the file's length, -1 when unknown
  long long done = 0;       // bytes of the file held now, an earlier run's included
  long long arrived = 0;    // bytes received by this run: what the speed counts
  double elapsed = 0;       // seconds since the start of this run
};

// "42.0%  215.0 MiB / 512.0 MiB  310.5 MiB/s  0:01 left"
std::string progressText(const ProgressSample& sample);
// 75 -> "1:15", 3725 -> "1:02:05", 183600 -> "2d 03h"
std::string timeLeftText(double seconds);
// 1536 -> "1.5 KiB"
std::string byteText(double bytes);

}  // namespace fetchling_download
