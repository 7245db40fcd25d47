// The client of the download unit in fetchling-download: shows each report
// and remembers how the download ended. `filePath` is the host path of the file
// being written, whose size tells the total.
#pragma once

#include <chrono>
#include <string>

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

  bool ended() const { return finished_ || !failure_.empty(); }
  bool finished() const { return finished_; }
  const std::string& failure() const { return failure_; }

 private:
  void progress(double fraction);
  void didFinish(NSString* path);
  void didFail(NSError* error);
  // A line the downloader wants the person to read, on a line of its own.
  void notice(NSString* text);
  void endTerminalLine();

  Display display_ = Display::None;
  std::string outputPath_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  long long total_ = -1;
  bool lineOpen_ = false;
  bool finished_ = false;
  std::string failure_;
};

}  // namespace fetchling_download
