// Downloads that stop part-way on purpose: a media server whose log switches a
// fault on once a given number of ranges has been sent whole, ranges fetched one
// at a time (so the fault takes the very next one), and what the server was
// asked for since.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "DownloaderManager/ResumeState.h"
#include "downloader_fixture.h"

namespace downloader_test {

// After a failed download of `served` to `output` (a device path): no partial
// file, or one beside a state file that can resume it, holding exactly the
// bytes of each range that state names.
void expectNoPartialOrAResumableOne(const std::string& output, const std::string& served);

class ResumeTest : public DownloaderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Once `ranges` GETs of `path` have been answered whole, `fault` holds for it.
  void faultAfterRanges(const std::string& path, int ranges, media_server::Fault fault);
  // The first bytes of the ranges asked for by GET since the counters were reset.
  std::multiset<long long> rangesAsked(const std::string& path) const;
  // The first bytes of the planned ranges of `total` bytes outside `held`.
  static std::set<long long> rangesMissing(long long total, const std::vector<qd::IndexRun>& held);
  static std::set<long long> allRanges(long long total) { return rangesMissing(total, {}); }
  // The state file beside a partial file (device path), when it can be read.
  std::optional<qd::ResumeState> stateOf(const std::string& output) const;

 private:
  void onRequestLogged(const std::string& line);

  std::mutex lock_;
  media_server::MediaServer* logged_ = nullptr;  // the server whose log is watched
  std::string faultPath_;
  int rangesBeforeFault_ = -1;
  int rangesSent_ = 0;
  media_server::Fault fault_;
};

}  // namespace downloader_test
