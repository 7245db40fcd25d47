/*
 * Turns the download unit's callbacks and the byte counts handed to tick() into progress on
 * standard error, and remembers whether the download finished or failed. Reports raise fraction_
 * and ticks raise count_; doneBytes() merges the two into one figure, and show() prints it and
 * notes when and what it printed, which paces the next print. With Display::None the outcome is
 * still recorded, but nothing is drawn.
 */
#include "DownloadWatcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "ProgressText.h"
#include "foundation/LogRedaction.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"

namespace fetchling_download {

namespace {

constexpr auto kLineEvery = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

}  // namespace

RT_DEFINE_CLASS(DownloadWatcher) {
  b.method<&DownloadWatcher::progress>("downloadTaskProgress:");
  b.method<&DownloadWatcher::didFinish>("downloadTaskDidFinishWithSavePath:");
  b.method<&DownloadWatcher::didFail>("downloadTaskDidFailWithError:");
  b.method<&DownloadWatcher::notice>("downloadTaskNotice:");
}

DownloadWatcher::DownloadWatcher(Display display, std::string outputPath)
    : display_(display), outputPath_(std::move(outputPath)) {}

// Takes the larger of two estimates. With total_ 1000, fraction_ 0.25, 200 bytes held and 300
// arrived, the ranges give 250 and the arrivals 500, so 500 is returned. While the total is
// unknown, only the arrivals count.
long long DownloadWatcher::doneBytes() const {
  if (total_ < 0) return count_.heldAtStart + count_.arrived;
  const long long byRanges = static_cast<long long>(fraction_ * static_cast<double>(total_));
  // Bytes asked again after a failure count once for the speed, never twice here.
  const long long byArrival = std::min(total_, count_.heldAtStart + count_.arrived);
  return fraction_ >= 1.0 ? total_ : std::max(byRanges, byArrival);
}

void DownloadWatcher::tick(const QDFileMultiDownloadUnit::TransferCount& count) {
  // The arrived count never goes back here, while heldAtStart is taken as it comes, even when
  // lower.
  if (count.arrived > count_.arrived || count.heldAtStart != count_.heldAtStart) {
    count_.arrived = std::max(count_.arrived, count.arrived);
    count_.heldAtStart = count.heldAtStart;
  }
  if (display_ == Display::None || ended()) return;
  const auto due = display_ == Display::Terminal ? kRedrawEvery : kLineEvery;
  // An unchanged figure is not drawn again, so a stalled download leaves its last line standing.
  if (doneBytes() <= 0 || doneBytes() == shownDone_ || Clock::now() - shownAt_ < due) return;
  show();
}

void DownloadWatcher::progress(double fraction) {
  fraction_ = std::max(fraction_, fraction);
  if (display_ == Display::None) return;
  const auto due = display_ == Display::Terminal ? kRedrawEvery : kLineEvery;
  // The last report is shown whenever it comes; the others at most as often as ticks.
  if (fraction_ < 1.0 && Clock::now() - shownAt_ < due) return;
  show();
}

void DownloadWatcher::show() {
  if (total_ < 0) {
    // The file is made at its full length before the first report.
    struct stat st {};
    // A missing or empty file leaves total_ at -1, and the next show() looks again.
    if (::stat(outputPath_.c_str(), &st) == 0 && st.st_size > 0) total_ = static_cast<long long>(st.st_size);
  }
  shownAt_ = Clock::now();
  shownDone_ = doneBytes();
  const double elapsed = std::chrono::duration<double>(shownAt_ - start_).count();
  std::string text = progressText({total_, shownDone_, count_.arrived, elapsed});
  if (display_ == Display::Terminal) {
    // Returns to the line's start and erases it, so a shorter text leaves no tail of a longer one.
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
  std::fflush(stderr);
  lineOpen_ = false;
}

void DownloadWatcher::notice(NSString* text) {
  if (display_ == Display::None || !text) return;
  endTerminalLine();
  std::fprintf(stderr, "fetchling-download: %s\n", fdn::withoutSecrets(text->str()).c_str());
  std::fflush(stderr);
}

void DownloadWatcher::didFinish(NSString*) {
  finished_ = true;
  endTerminalLine();
}

void DownloadWatcher::didFail(NSError* error) {
  // A null error still needs a text: ended() knows a failure only by failure_ not being empty.
  failure_ = error ? error->text() : "the download failed";
  endTerminalLine();
}

}  // namespace fetchling_download
