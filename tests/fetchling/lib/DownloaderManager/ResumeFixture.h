// Downloads that stop part-way on purpose: a media server whose log switches a
// fault on once a given number of ranges has been sent whole, ranges fetched one
// at a time (so the fault takes the very next one), and what the server was
// asked for since.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "DownloaderManager/ResumeState.h"
#include "DownloaderFixture.h"

namespace downloader_test {

// After a failed download of `served` to `output` (a device path): no partial
// file, or one beside a state file that can resume it, holding exactly the
// bytes that state names (whole ranges and the starts of ranges begun).
void expectNoPartialOrAResumableOne(const std::string& output, const std::string& served);

class ResumeTest : public DownloaderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Once `ranges` GETs of `path` have been answered whole, and then `ready`
  // holds (the client has taken them in: waited for, bounded), `fault` holds
  // for it.
  void faultAfterRanges(const std::string& path, int ranges, media_server::Fault fault,
                        std::function<bool()> ready = {});
  // Forgets the requests so far. Requests that an earlier run had sent before
  // it ended may still reach the server later: those of its connections are
  // not counted either.
  void forgetRequests();
  // The first bytes of the ranges asked for by GET since then.
  std::multiset<long long> rangesAsked(const std::string& path) const;
  // The first bytes of the planned ranges of `total` bytes outside `held`.
  static std::set<long long> rangesMissing(long long total, const std::vector<qd::IndexRun>& held);
  static std::set<long long> allRanges(long long total) { return rangesMissing(total, {}); }
  // The requests since the counters were reset, one a line, for messages.
  std::string describeRequests() const;
  // The state file beside a partial file (device path), when it can be read.
  std::optional<qd::ResumeState> stateOf(const std::string& output) const;

 private:
  void onRequestLogged(const std::string& line);

  mutable std::mutex lock_;
  media_server::MediaServer* logged_ = nullptr;  // the server whose log is watched
  std::string faultPath_;
  int rangesBeforeFault_ = -1;
  int rangesSent_ = 0;
  media_server::Fault fault_;
  std::function<bool()> ready_;
  std::set<std::uint64_t> forgottenConnections_;
};

}  // namespace downloader_test
