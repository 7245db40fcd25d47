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
  if (s.total <= 0) return s.total == 0 ? "100.0%" : byteText(static_cast<double>(s.done));
  const double total = static_cast<double>(s.total);
  const double done = static_cast<double>(s.done < s.total ? s.done : s.total);
  char line[160];
  int n = std::snprintf(line, sizeof line, "%5.1f%%", done * 100.0 / total);
  std::string out(line, static_cast<std::size_t>(n));
  out += "  " + byteText(done) + " / " + byteText(total);
  if (s.elapsed <= 0 || s.arrived <= 0) return out;
  // Only what this run received: bytes an earlier run left took no time now.
  double speed = static_cast<double>(s.arrived) / s.elapsed;
  out += "  " + byteText(speed) + "/s";
  long left = std::lround((total - done) / speed);
  std::snprintf(line, sizeof line, "  %ld:%02ld left", left / 60, left % 60);
  return out + line;
}

}  // namespace fetchling_download
