// How fetchling-download shows progress: one line per report, or one line on
// a terminal that is rewritten in place.
#pragma once

#include <string>

namespace fetchling_download {

struct ProgressSample {
  double fraction = 0;     // 0..1
  long long total = -1;    // the file's length, -1 when unknown
  double elapsed = 0;      // seconds since the start
};

// "42.0%  215.0 MiB / 512.0 MiB  310.5 MiB/s  0:01 left"
std::string progressText(const ProgressSample& sample);
// 1536 -> "1.5 KiB"
std::string byteText(double bytes);

}  // namespace fetchling_download
