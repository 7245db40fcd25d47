// The client of the download unit in fetchling-download: shows the progress
// and remembers how the download ended. `filePath` is the host path of the
// file being written, whose size tells the total.
//
// The unit reports a range at a time; what arrives in between is read off its
// transfer count at each tick(), so the progress moves at least once a second
// while bytes arrive, however slow: a line a second, or on a terminal one
// line rewritten up to four times a second.
#pragma once

#include <chrono>
#include <string>

#include "DownloaderManager/QDFileMultiDownloadUnit.h"
#include "runtime/ClassDef.h"

class NSError;
class NSString;

namespace fetchling_download {

class DownloadWatcher : public NSObject {
  RT_DECLARE_CLASS(DownloadWatcher, NSObject)

 public:
  enum class Display { None, Lines, Terminal };
  DownloadWatcher() = default;
  DownloadWatcher(Display display, std::string filePath);

  // Shows the progress when it is due; the main loop calls it often.
  void tick(const QDFileMultiDownloadUnit::TransferCount& count);
  // Ends an open terminal line, so that a message may follow on a line of its own.
  void endTerminalLine();

  bool ended() const { return finished_ || !failure_.empty(); }
  bool finished() const { return finished_; }
  const std::string& failure() const { return failure_; }

 private:
  using Clock = std::chrono::steady_clock;

  void progress(double fraction);
  void didFinish(NSString* path);
  void didFail(NSError* error);
  void show();
  long long doneBytes() const;
  // A line the downloader wants the person to read, on a line of its own.
  void notice(NSString* text);

  Display display_ = Display::None;
  std::string outputPath_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point shownAt_{};
  long long shownDone_ = -1;
  long long total_ = -1;
  double fraction_ = 0;
  QDFileMultiDownloadUnit::TransferCount count_;
  bool lineOpen_ = false;
  bool finished_ = false;
  std::string failure_;
};

}  // namespace fetchling_download
