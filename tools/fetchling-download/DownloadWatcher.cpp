#include "DownloadWatcher.h"

#include <sys/stat.h>

#include <cstdio>

#include "ProgressText.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"

namespace fetchling_download {

RT_DEFINE_CLASS(DownloadWatcher) {
  b.method<&DownloadWatcher::progress>("downloadTaskProgress:");
  b.method<&DownloadWatcher::didFinish>("downloadTaskDidFinishWithSavePath:");
  b.method<&DownloadWatcher::didFail>("downloadTaskDidFailWithError:");
  b.method<&DownloadWatcher::notice>("downloadTaskNotice:");
}

DownloadWatcher::DownloadWatcher(Display display, std::string outputPath)
    : display_(display), outputPath_(std::move(outputPath)) {}

void DownloadWatcher::progress(double fraction) {
  if (display_ == Display::None) return;
  if (total_ < 0) {
    // The file is made at its full length before the first report.
    struct stat st {};
    if (::stat(outputPath_.c_str(), &st) == 0) total_ = static_cast<long long>(st.st_size);
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string text = progressText({fraction, total_, elapsed});
  if (display_ == Display::Terminal) {
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    lineOpen_ = true;
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
}

void DownloadWatcher::endTerminalLine() {
  if (!lineOpen_) return;
  std::fputc('\n', stderr);
  lineOpen_ = false;
}

void DownloadWatcher::notice(NSString* text) {
  if (display_ == Display::None || !text) return;
  endTerminalLine();
  std::fprintf(stderr, "fetchling-download: %s\n", text->str().c_str());
  std::fflush(stderr);
}

void DownloadWatcher::didFinish(NSString*) {
  finished_ = true;
  endTerminalLine();
}

void DownloadWatcher::didFail(NSError* error) {
  failure_ = error ? error->text() : "the download failed";
  endTerminalLine();
}

}  // namespace fetchling_download
