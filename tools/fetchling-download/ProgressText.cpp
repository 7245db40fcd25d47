#include "ProgressText.h"

#include <cmath>
#include <cstdio>

namespace fetchling_download {

std::string byteText(double bytes) {
  static const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char out[32];
  std::snprintf(out, sizeof out, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return out;
}

std::string progressText(const ProgressSample& s) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "%5.1f%%", s.fraction * 100.0);
  std::string out(line, static_cast<std::size_t>(n));
  if (s.total < 0) return out;
  double done = s.fraction * static_cast<double>(s.total);
  out += "  " + byteText(done) + " / " + byteText(static_cast<double>(s.total));
  if (s.elapsed <= 0 || done <= 0) return out;
  double speed = done / s.elapsed;
  out += "  " + byteText(speed) + "/s";
  long left = std::lround((static_cast<double>(s.total) - done) / speed);
  std::snprintf(line, sizeof line, "  %ld:%02ld left", left / 60, left % 60);
  return out + line;
}

}  // namespace fetchling_download
