/*
 * Prints captured log lines, rewritten, at each drain(), or does nothing without a capture.
 */
#include "VerboseLog.h"

#include <cstdio>
#include <vector>

namespace fetchling_download {

VerboseLog::VerboseLog(bool shown, Rewrite rewrite)
    : capture_(shown ? std::make_unique<fdn::LogCapture>(false) : nullptr), rewrite_(std::move(rewrite)) {}

void VerboseLog::drain() {
  if (!capture_) return;
  std::vector<std::string> lines = capture_->lines();
  // written_ outlives the call, so lines already shown are not repeated.
  for (; written_ < lines.size(); ++written_) std::fprintf(stderr, "%s\n", rewrite_(lines[written_]).c_str());
  std::fflush(stderr);
}

}  // namespace fetchling_download
