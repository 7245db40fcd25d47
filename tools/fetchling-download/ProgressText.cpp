/*
 * Formats byte counts, speeds and remaining times as short text. progressText() builds its line
 * from left to right and stops early where the sample cannot support the next figure.
 */
#include "ProgressText.h"

#include <cmath>
#include <cstdio>

namespace fetchling_download {

std::string byteText(double bytes) {
  static const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Stops at the last unit, so 5000 TiB stays "5000.0 TiB".
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char out[32];
  std::snprintf(out, sizeof out, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return out;
}

std::string progressText(const ProgressSample& s) {
  // A length of 0 counts as complete, which also avoids dividing by it; an unknown length leaves
  // only the bytes held to show.
  if (s.total <= 0) return s.total == 0 ? "100.0%" : byteText(static_cast<double>(s.done));
  const double total = static_cast<double>(s.total);
  // The cap keeps the percentage within 100 and the time left from going negative.
  const double done = static_cast<double>(s.done < s.total ? s.done : s.total);
  char line[160];
  int n = std::snprintf(line, sizeof line, "%5.1f%%", done * 100.0 / total);
  std::string out(line, static_cast<std::size_t>(n));
  out += "  " + byteText(done) + " / " + byteText(total);
  if (s.elapsed <= 0 || s.arrived <= 0) return out;
  // Only what this run received: bytes an earlier run left took no time now.
  double speed = static_cast<double>(s.arrived) / s.elapsed;
  out += "  " + byteText(speed) + "/s";
  return out + "  " + timeLeftText((total - done) / speed) + " left";
}

std::string timeLeftText(double seconds) {
  // Past a thousand days the figure says only that it will not end.
  constexpr double kLongest = 1000.0 * 86400.0;
  // The limit applies before rounding, so a huge value never reaches llround; it shows as "over
  // 1000d 00h".
  const long long left = seconds < kLongest ? std::llround(seconds) : static_cast<long long>(kLongest);
  char out[48];
  // The form is chosen after rounding: 3599.6 becomes 3600 and shows as "1:00:00".
  if (left < 3600)
    std::snprintf(out, sizeof out, "%lld:%02lld", left / 60, left % 60);
  else if (left < 86400)
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", left / 3600, left / 60 % 60, left % 60);
  else
    std::snprintf(out, sizeof out, "%s%lldd %02lldh", seconds < kLongest ? "" : "over ", left / 86400,
                  left / 3600 % 24);
  return out;
}

}  // namespace fetchling_download
