// fetchling-download stopped and taken up again as people do with the peers:
// a stop signal at several moments, then the same command with -c (no byte
// the first run was sent is asked again, the file exact; after a kill, none
// its last state names); what
// killed runs leave, cleared by the next run while a live run's stays; -c on
// a complete output; a resume that must start over, and says why; progress
// while a range is still arriving.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/LandedMarks.h"
#include "DownloaderManager/ResumeState.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "media_server/MediaServer.h"

namespace {

namespace fs = std::filesystem;
using tool_test::Launch;
using tool_test::ToolRun;
using tool_test::waitUntil;

constexpr long long kRange = qd::kRangeSize;
// Three ranges, each longer than the megabyte after which a stalled reply
// stops, so that once the fault is set no range comes whole.
constexpr std::size_t kBigSize = static_cast<std::size_t>(2 * kRange + kRange / 2);
constexpr std::size_t kClipSize = 3 * 1024 * 1024 + 17;                         // one range

std::vector<std::string> topNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes first..last of big.bin, inclusive.
struct Span {
  long long first = 0;
  long long last = 0;
  bool operator==(const Span&) const = default;
};

void PrintTo(const Span& s, std::ostream* os) { *os << s.first << "-" << s.last; }

long long bytesIn(const std::vector<Span>& spans) {
  long long n = 0;
  for (const Span& s : spans) n += s.last - s.first + 1;
  return n;
}

// Sorted, with spans that touch or overlap made one.
std::vector<Span> merged(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.first <= out.back().last + 1) {
      out.back().last = std::max(out.back().last, s.last);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// The bytes of a file of `total` bytes outside `held`.
std::vector<Span> outside(const std::vector<Span>& held, long long total) {
  std::vector<Span> out;
  long long next = 0;
  for (const Span& s : merged(held)) {
    if (s.first > next) out.push_back({next, s.first - 1});
    next = s.last + 1;
  }
  if (next < total) out.push_back({next, total - 1});
  return out;
}

// The bytes a state names: its written ranges and the starts of those begun.
std::vector<Span> namedBy(const qd::ResumeState& state, long long total) {
  std::vector<Span> held;
  for (const auto& run : state.written) {
    held.push_back({qd::rangeAt(total, static_cast<long long>(run.first)).first,
                    qd::rangeAt(total, static_cast<long long>(run.last)).last});
  }
  for (const auto& begun : state.partial) {
    long long first = qd::rangeAt(total, static_cast<long long>(begun.index)).first;
    held.push_back({first, first + begun.bytes - 1});
  }
  return held;
}

bool hasPrefix(const std::vector<std::string>& names, const std::string& prefix) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(prefix); });
}

class StopAndContinue : public ::testing::Test {
 public:
  // Whether a GET of big.bin has sent at least `atLeast` bytes of its range
  // and not yet all of it: a range is arriving.
  bool bodyArriving(std::int64_t atLeast) const {
    for (const auto& r : server_->requests()) {
      long long first = 0, last = 0;
      if (r.method == "GET" && r.path == "/big.bin" &&
          std::sscanf(r.range.c_str(), "bytes=%lld-%lld", &first, &last) == 2 && r.body_bytes >= atLeast &&
          r.body_bytes < last - first + 1)
        return true;
    }
    return false;
  }

  void SetUp() override {
    served_ = scratch_.folder("served");
    test_files::writeFile(served_ + "/big.bin", big());
    test_files::writeFile(served_ + "/clip.bin", test_files::patternBytes(kClipSize, 3));
    media_server::ServerOptions options;
    options.root = served_;
    options.log = [this](const std::string& line) { onRequestLogged(line); };
    auto started = media_server::MediaServer::start(std::move(options));
    ASSERT_TRUE(started.server) << started.error;
    server_ = std::move(started.server);
    std::lock_guard hold(lock_);
    logged_ = server_.get();
  }
  void TearDown() override {
    {
      std::lock_guard hold(lock_);
      logged_ = nullptr;
    }
    server_.reset();
  }

  static const std::string& big() {
    static const std::string b = test_files::patternBytes(kBigSize, 11);
    return b;
  }

  // One connection, so ranges come one after another and a fault set for
  // the next request meets the next range.
  Launch launch(std::vector<std::string> args, const std::string& outputs = "") const {
    std::vector<std::string> all = {"--connections", "1"};
    for (std::string& a : args) {
      if (a.starts_with("/")) a = server_->url(a);
      if (auto at = a.find("OUT"); at != std::string::npos) a.replace(at, 3, out_);
      all.push_back(a);
    }
    return Launch{FETCHLING_DOWNLOAD, all, out_,
                  {"PATH=/usr/bin:/bin", "HOME=" + home_, "TMPDIR=" + tmp_}, std::nullopt,
                  outputs.empty() ? outputs_ : outputs, std::nullopt};
  }

  // `fault` is set on big.bin once `ranges` of its ranges have been sent whole.
  void faultAfterRanges(int ranges, media_server::Fault fault) {
    std::lock_guard hold(lock_);
    wholeRangesLeft_ = ranges;
    fault_ = std::move(fault);
    if (ranges == 0) server_->set_fault("/big.bin", fault_);
  }

  // On the connection's thread, before it reads the next request.
  void onRequestLogged(const std::string& line) {
    std::lock_guard hold(lock_);
    if (!logged_ || wholeRangesLeft_ <= 0 || line.find("\"GET /big.bin\"") == std::string::npos) return;
    long long first = 0, last = 0, sent = 0;
    int status = 0;
    auto at = line.find("range=\"bytes=");
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at, "range=\"bytes=%lld-%lld\" %d %lld", &first, &last, &status, &sent) != 4)
      return;
    if (status != 206 || sent != last - first + 1) return;
    if (--wholeRangesLeft_ == 0) logged_->set_fault("/big.bin", fault_);
  }

  // Whether a part file's state is in the output folder: a range is written.
  bool stateWritten() const {
    auto names = topNames(out_);
    return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".resume"); });
  }

  // The state in the output folder, when there is one that reads.
  std::optional<qd::ResumeState> stateNow() const {
    for (const std::string& n : topNames(out_)) {
      if (n.ends_with(".resume")) return qd::decodeResumeState(test_files::readFile(out_ + "/" + n)).state;
    }
    return std::nullopt;
  }

  // The bytes the landed marks beside the part file name.
  std::vector<Span> markedNow() const {
    std::vector<Span> named;
    for (const std::string& n : topNames(out_)) {
      if (!n.ends_with(".landed")) continue;
      const std::string part = out_ + "/" + n.substr(0, n.size() - std::string(".landed").size());
      for (const auto& mark : qd::readLandedMarks(part, static_cast<long long>(kBigSize))) {
        long long first = qd::rangeAt(static_cast<long long>(kBigSize), static_cast<long long>(mark.index)).first;
        named.push_back({first, first + mark.bytes - 1});
      }
    }
    return named;
  }

  // Whether the state names every byte the server has sent: the client has
  // taken in all that the stalled replies brought.
  bool stateNamesAllSent() const {
    auto state = stateNow();
    return state && merged(namedBy(*state, static_cast<long long>(kBigSize))) == merged(bytesSent());
  }

  // The bytes of big.bin the server's replies have sent since the counters were reset.
  std::vector<Span> bytesSent() const {
    std::vector<Span> sent;
    for (const auto& r : server_->requests()) {
      long long first = 0;
      if (r.method == "GET" && r.path == "/big.bin" && r.status == 206 && r.body_bytes > 0 &&
          std::sscanf(r.range.c_str(), "bytes=%lld-", &first) == 1)
        sent.push_back({first, first + r.body_bytes - 1});
    }
    return sent;
  }

  // The bytes of big.bin asked for since the counters were reset.
  std::vector<Span> bytesAsked() const {
    std::vector<Span> asked;
    for (const auto& r : server_->requests()) {
      long long first = 0, last = 0;
      if (r.method == "GET" && r.path == "/big.bin" && std::sscanf(r.range.c_str(), "bytes=%lld-%lld", &first, &last) == 2)
        asked.push_back({first, last});
    }
    return asked;
  }

  // The first bytes of the ranges of big.bin the server has sent whole since the counters were reset.
  std::set<long long> rangesSentWhole() const {
    std::set<long long> whole;
    for (const auto& r : server_->requests()) {
      long long first = 0, last = 0;
      if (r.method == "GET" && r.path == "/big.bin" && r.status == 206 &&
          std::sscanf(r.range.c_str(), "bytes=%lld-%lld", &first, &last) == 2 && r.body_bytes == last - first + 1)
        whole.insert(first);
    }
    return whole;
  }

  std::size_t heldBefore() const { return heldBefore_; }

  // The requests since the counters were reset, and the state's ranges, for messages.
  std::string requestsNow() const {
    std::string out = "\nrequests:";
    for (const auto& r : server_->requests()) {
      out += "\n  #" + std::to_string(r.connection) + " " + r.method + " " + r.path + " " + r.range + " " +
             std::to_string(r.status) + " " + std::to_string(r.body_bytes);
    }
    auto state = stateNow();
    out += "\nstate:";
    for (const auto& begun : state ? state->partial : std::vector<qd::PartialRange>{})
      out += " " + std::to_string(begun.index) + ":" + std::to_string(begun.bytes);
    return out;
  }

  std::string stderrNow(const std::string& outputs = "") const {
    return test_files::readFile((outputs.empty() ? outputs_ : outputs) + "/stderr");
  }

  // The same command again with -c, after every fault is gone: it must give
  // the exact file, asking once for each byte outside `kept`, and for none
  // of those.
  void continueWithTheRest(const std::vector<Span>& kept) {
    const std::vector<Span> rest = outside(kept, static_cast<long long>(kBigSize));
    server_->clear_faults();
    {
      std::lock_guard hold(lock_);
      wholeRangesLeft_ = 0;
    }
    server_->reset_counters();
    ToolRun r = tool_test::run(launch({"/big.bin", "-c"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(test_files::readFile(out_ + "/big.bin") == big()) << "not the exact file";
    const std::vector<Span> asked = bytesAsked();
    EXPECT_EQ(merged(asked), rest) << "what the first run kept is asked again, or a byte it lacked is not asked";
    EXPECT_EQ(bytesIn(asked), bytesIn(rest)) << "a byte was asked twice";
    EXPECT_EQ(topNames(out_), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(topNames(tmp_), std::vector<std::string>{});
  }

  tool_test::Scratch scratch_;
  std::unique_ptr<media_server::MediaServer> server_;
  std::string served_, out_ = scratch_.folder("out"), tmp_ = scratch_.folder("tmp"),
                       home_ = scratch_.folder("home"), outputs_ = scratch_.folder("outputs");

  std::mutex lock_;
  media_server::MediaServer* logged_ = nullptr;
  int wholeRangesLeft_ = 0;
  media_server::Fault fault_;
  std::size_t heldBefore_ = 0;  // replies the server held before this run
};

media_server::Fault onGets(media_server::Fault fault) {
  return media_server::only_on(fault, media_server::FaultScope::Get);
}

// The moment a stop signal comes, as the test sees it on the server and in
// the output folder.
struct StopMoment {
  const char* name;
  int wholeRanges;  // ranges sent whole before the fault
  media_server::Fault fault;
  std::function<bool(const StopAndContinue&, const media_server::MediaServer&)> reached;
  bool kept;  // the part file and its state stay
};

void PrintTo(const StopMoment& m, std::ostream* os) { *os << m.name; }

class StopSignals : public StopAndContinue, public ::testing::WithParamInterface<StopMoment> {};

TEST_P(StopSignals, KeepWhatArrivedForTheSameCommandWithContinue) {
  const StopMoment& m = GetParam();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    fs::remove(out_ + "/big.bin");
    server_->clear_faults();
    server_->reset_counters();
    heldBefore_ = server_->held_replies();
    faultAfterRanges(m.wholeRanges, m.fault);
    Launch first = launch({"/big.bin"});
    pid_t pid = tool_test::start(first);
    ASSERT_TRUE(waitUntil([&] { return m.reached(*this, *server_); })) << stderrNow() << requestsNow();
    ::kill(pid, signal);
    ToolRun r = tool_test::collect(pid, first);
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    const std::string said = "fetchling-download: stopped by signal " + std::to_string(signal) +
                             (m.kept ? "; the same command with -c continues it\n" : "; nothing was kept\n");
    EXPECT_TRUE(r.err.ends_with(said)) << r.err;
    const std::vector<std::string> left = topNames(out_);
    if (m.kept) {
      ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
      EXPECT_TRUE(left[0].starts_with(".big.bin.part-")) << left[0];
      EXPECT_EQ(left[1], left[0] + ".resume");
    } else {
      EXPECT_EQ(left, std::vector<std::string>{});
    }
    EXPECT_EQ(topNames(tmp_), std::vector<std::string>{});
    // A stop keeps every byte the server sent, to the byte.
    continueWithTheRest(bytesSent());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopSignals,
    ::testing::Values(
        StopMoment{"BeforeTheFirstState", 0, onGets(media_server::fault_of(media_server::FaultKind::Held)),
                   [](const StopAndContinue& t, const media_server::MediaServer& s) {
                     return s.held_replies() > t.heldBefore();
                   },
                   false},
        // A range is written and named by the state; the next one is arriving,
        // 1 MiB and 7 bytes of it in the file and named by the state too.
        StopMoment{"MidRange", 1, onGets(media_server::stall_after((1 << 20) + 7, std::chrono::seconds(60))),
                   [](const StopAndContinue& t, const media_server::MediaServer&) {
                     return t.rangesSentWhole().size() == 1 && t.bodyArriving((1 << 20) + 7) && t.stateNamesAllSent();
                   },
                   true},
        // The next range's reply has come, none of its body.
        StopMoment{"BeforeTheBodyOfARange", 1, onGets(media_server::stall_after(0, std::chrono::seconds(60))),
                   [](const StopAndContinue& t, const media_server::MediaServer&) {
                     return t.stateWritten() && t.rangesSentWhole().size() == 1 && t.bodyArriving(0);
                   },
                   true},
        // A range is written and named by the state; the next one is asked, unanswered.
        StopMoment{"BetweenRanges", 1, onGets(media_server::fault_of(media_server::FaultKind::Held)),
                   [](const StopAndContinue& t, const media_server::MediaServer& s) {
                     return t.stateWritten() && s.held_replies() > t.heldBefore();
                   },
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StopAndContinue, ARunWithoutContinueSaysItFoundAKeptDownloadAndKeepsIt) {
  faultAfterRanges(1, onGets(media_server::stall_after(1 << 20, std::chrono::seconds(60))));
  Launch first = launch({"-q", "/big.bin"});
  pid_t pid = tool_test::start(first);
  ASSERT_TRUE(waitUntil([&] { return stateWritten() && bodyArriving(1 << 20); }));
  ::kill(pid, SIGINT);
  ASSERT_EQ(tool_test::collect(pid, first).exitCode, 128 + SIGINT);
  const std::vector<std::string> kept = topNames(out_);
  ASSERT_EQ(kept.size(), 2u);

  server_->clear_faults();
  ToolRun r = tool_test::run(launch({"/big.bin"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("fetchling-download: an earlier download of " + out_ +
                                "/big.bin was stopped; it is kept, and the same command with -c continues it\n"))
      << r.err;
  EXPECT_TRUE(test_files::readFile(out_ + "/big.bin") == big());
  std::vector<std::string> after = kept;
  after.push_back("big.bin");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(topNames(out_), after) << "the kept part and its state stay";
}

TEST_F(StopAndContinue, ContinueOnACompleteOutputAsksTheServerAndLeavesIt) {
  ASSERT_EQ(tool_test::run(launch({"-q", "/big.bin"})).exitCode, 0);
  struct stat before {};
  ASSERT_EQ(::stat((out_ + "/big.bin").c_str(), &before), 0);
  server_->reset_counters();
  ToolRun r = tool_test::run(launch({"-c", "/big.bin"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "fetchling-download: " + out_ + "/big.bin is already complete (" + std::to_string(kBigSize) +
                       " bytes, as on the server)\n");
  EXPECT_GE(server_->request_count("/big.bin"), 1u) << "it asked the server";
  for (const auto& req : server_->requests()) EXPECT_LE(req.body_bytes, 1) << "no body fetched: " << req.range;
  struct stat after {};
  ASSERT_EQ(::stat((out_ + "/big.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(topNames(out_), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(topNames(tmp_), std::vector<std::string>{});

  // An output of another length is no complete download: it is fetched again.
  test_files::writeFile(out_ + "/big.bin", "short");
  r = tool_test::run(launch({"-c", "/big.bin"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("fetchling-download: " + out_ + "/big.bin has 5 bytes and the server's file " +
                                std::to_string(kBigSize) + "; downloading it again\n"))
      << r.err;
  EXPECT_TRUE(test_files::readFile(out_ + "/big.bin") == big());
}

TEST_F(StopAndContinue, AResumeThatStartsOverSaysWhyAndNamesOnlyTheUsersPaths) {
  faultAfterRanges(1, onGets(media_server::stall_after(1 << 20, std::chrono::seconds(60))));
  Launch first = launch({"-q", "/big.bin"});
  pid_t pid = tool_test::start(first);
  ASSERT_TRUE(waitUntil([&] { return stateWritten() && bodyArriving(1 << 20); }));
  ::kill(pid, SIGTERM);
  ASSERT_EQ(tool_test::collect(pid, first).exitCode, 128 + SIGTERM);
  server_->clear_faults();
  // Another version of the file, of the same length, takes its place.
  const std::string other = test_files::patternBytes(kBigSize, 12);
  auto stamp = fs::last_write_time(served_ + "/big.bin");
  test_files::writeFile(served_ + "/big.bin", other);
  fs::last_write_time(served_ + "/big.bin", stamp + std::chrono::hours(1));

  ToolRun r = tool_test::run(launch({"-c", "-v", "/big.bin"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(test_files::readFile(out_ + "/big.bin") == other) << "the server's file as it is now";
  const std::string said = "fetchling-download: the earlier download of " + out_ + "/big.bin cannot be continued (";
  auto at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("); starting over\n", at), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(".part-"), std::string::npos) << "an internal name shown:\n" << r.err;
  EXPECT_EQ(r.err.find(tmp_), std::string::npos) << "the private device shown:\n" << r.err;
  EXPECT_EQ(topNames(out_), std::vector<std::string>{"big.bin"});
}

TEST_F(StopAndContinue, ProgressShowsTheBytesOfARangeStillArriving) {
  // One range of 3 MiB, of which 1 MiB comes, then nothing.
  server_->set_fault("/clip.bin", onGets(media_server::stall_after(1 << 20, std::chrono::seconds(60))));
  Launch l = launch({"/clip.bin"});
  pid_t pid = tool_test::start(l);
  ASSERT_TRUE(waitUntil([&] { return stderrNow().find("1.0 MiB / 3.0 MiB") != std::string::npos; }))
      << "no progress while the range was arriving:\n"
      << stderrNow();
  ::kill(pid, SIGINT);
  ToolRun r = tool_test::collect(pid, l);
  EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.err;
  EXPECT_NE(("\n" + r.err).find("\n 33.3%  1.0 MiB / 3.0 MiB  "), std::string::npos)
      << "a line of its own while the range arrives:\n"
      << r.err;
}

// Names in the output and temporary folders that a gone run's clearing must
// never touch: not ours by kind, by owner, or a live run's by its lock.
struct Planted {
  std::vector<std::string> out, tmp;
};

Planted plantWhatIsNotOurs(const std::string& out, const std::string& tmp, const std::string& elsewhere) {
  Planted p;
  test_files::writeFile(elsewhere + "/precious", "precious");
  // A link named like a lock, and one like a part beside a gone run's lock
  // (the lock goes, the link stays).
  fs::create_symlink(elsewhere + "/precious", out + "/.a.bin.part-Link01.lock");
  test_files::writeFile(out + "/.b.bin.part-Link02.lock", "1\n");
  fs::create_symlink(elsewhere + "/precious", out + "/.b.bin.part-Link02");
  // A part whose lock is empty: a run between making and holding it.
  test_files::writeFile(out + "/.c.bin.part-Maker3", "");
  test_files::writeFile(out + "/.c.bin.part-Maker3.lock", "");
  // A device folder without its lock, and a link named like a device.
  fs::create_directories(tmp + "/fetchling-download-NoLck4/x");
  fs::create_directory_symlink(elsewhere, tmp + "/fetchling-download-Link05");
  p.out = {".a.bin.part-Link01.lock", ".b.bin.part-Link02", ".c.bin.part-Maker3", ".c.bin.part-Maker3.lock"};
  p.tmp = {"fetchling-download-Link05", "fetchling-download-NoLck4"};
  if (::geteuid() == 0) {
    // Another user's gone run, as it would look: not ours to clear.
    test_files::writeFile(out + "/.d.bin.part-Other6", "theirs");
    test_files::writeFile(out + "/.d.bin.part-Other6.lock", "1\n");
    for (const char* name : {"/.d.bin.part-Other6", "/.d.bin.part-Other6.lock"})
      EXPECT_EQ(::lchown((out + name).c_str(), 65534, 65534), 0);
    p.out.push_back(".d.bin.part-Other6");
    p.out.push_back(".d.bin.part-Other6.lock");
  }
  std::sort(p.out.begin(), p.out.end());
  return p;
}

std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(StopAndContinue, TheNextRunClearsWhatKilledRunsLeftAndNeverALiveRunsOrAnythingNotOurs) {
  const std::string elsewhere = scratch_.folder("elsewhere");
  const Planted planted = plantWhatIsNotOurs(out_, tmp_, elsewhere);
  server_->set_fault("/big.bin", onGets(media_server::fault_of(media_server::FaultKind::Held)));

  // Killed before its first state: a full-size part, its lock, its device.
  Launch killed = launch({"-q", "/big.bin"});
  pid_t pid = tool_test::start(killed);
  ASSERT_TRUE(waitUntil([&] { return server_->held_replies() == 1; }));
  ::kill(pid, SIGKILL);
  tool_test::collect(pid, killed);
  ASSERT_TRUE(hasPrefix(topNames(out_), ".big.bin.part-"));
  ASSERT_EQ(topNames(tmp_).size(), planted.tmp.size() + 1) << "the killed run's device";

  // A run that lives on, held by the server, with its own part and device.
  const std::vector<std::string> outBefore = topNames(out_), tmpBefore = topNames(tmp_);
  Launch live = launch({"-q", "/big.bin", "-o", "OUT/live.bin"}, scratch_.folder("live-outputs"));
  pid_t livePid = tool_test::start(live);
  ASSERT_TRUE(waitUntil([&] { return server_->held_replies() == 2; }));
  std::vector<std::string> liveOut, liveTmp;
  for (const std::string& n : topNames(out_))
    if (n.starts_with(".live.bin.part-")) liveOut.push_back(n);
  for (const std::string& n : topNames(tmp_))
    if (std::find(tmpBefore.begin(), tmpBefore.end(), n) == tmpBefore.end()) liveTmp.push_back(n);
  ASSERT_EQ(liveOut.size(), 4u) << "its part, its lock, the marks of where its ranges have come and the folder "
                                   "beside it for replies that do not go into it";
  ASSERT_EQ(liveTmp.size(), 1u) << "its device";

  ToolRun next = tool_test::run(launch({"-q", "/clip.bin"}));
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(topNames(out_), with(with(planted.out, liveOut), {"clip.bin"}));
  EXPECT_EQ(topNames(tmp_), with(planted.tmp, liveTmp));
  EXPECT_EQ(test_files::readFile(elsewhere + "/precious"), "precious");

  ::kill(livePid, SIGKILL);
  tool_test::collect(livePid, live);
  ASSERT_EQ(tool_test::run(launch({"-q", "/clip.bin"})).exitCode, 0);
  EXPECT_EQ(topNames(out_), with(planted.out, {"clip.bin"})) << "the live run's, once it was killed too";
  EXPECT_EQ(topNames(tmp_), planted.tmp);
}

// Killed mid-range, at a moment its state names the range's bytes so far:
// -c asks for none of what the state names.
TEST_F(StopAndContinue, ARunKilledMidRangeLeavesAPartThatMinusCContinuesFromItsLastState) {
  faultAfterRanges(1, onGets(media_server::stall_after(3 * (1 << 20) + 5, std::chrono::seconds(60))));
  Launch first = launch({"-q", "/big.bin"});
  pid_t pid = tool_test::start(first);
  ASSERT_TRUE(waitUntil([&] { return bodyArriving(3 * (1 << 20) + 5) && stateNamesAllSent(); })) << requestsNow();
  ::kill(pid, SIGKILL);
  tool_test::collect(pid, first);
  auto state = stateNow();
  ASSERT_TRUE(state);
  continueWithTheRest(namedBy(*state, static_cast<long long>(kBigSize)));
}

// Killed mid-range the moment the stalled reply's bytes have landed, fewer
// than a state is written for: -c asks for none of the bytes the server sent.
TEST_F(StopAndContinue, ARunKilledBeforeAStateNamesWhatLandedAsksForNoneOfItAgain) {
  if (qd::systemToken(out_).empty()) GTEST_SKIP() << "this system names no boot and mount: nothing unflushed is taken up";
  faultAfterRanges(1, onGets(media_server::stall_after((1 << 20) + 5, std::chrono::seconds(60))));
  Launch first = launch({"-q", "/big.bin"});
  pid_t pid = tool_test::start(first);
  // The marks alone name the stalled reply's bytes; with the state, all that was sent.
  ASSERT_TRUE(waitUntil([&] {
    auto state = stateNow();
    std::vector<Span> marked = markedNow();
    bool stalledMarked = std::any_of(marked.begin(), marked.end(),
                                     [](const Span& m) { return m.last - m.first + 1 == (1 << 20) + 5; });
    if (!state || !stalledMarked) return false;
    std::vector<Span> named = namedBy(*state, static_cast<long long>(kBigSize));
    named.insert(named.end(), marked.begin(), marked.end());
    return merged(named) == merged(bytesSent());
  })) << "the stalled reply's bytes were never marked as landed" << requestsNow();
  ::kill(pid, SIGKILL);
  tool_test::collect(pid, first);
  continueWithTheRest(bytesSent());
}

// A temporary folder on a file system too small for the file: nothing of the
// file's bytes may need room there.
TEST_F(StopAndContinue, ASmallTemporaryFileSystemIsEnoughForALargeDownload) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string small = scratch_.folder("small-tmp");
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8m") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  Launch l = launch({"-q", "/big.bin"});
  l.env = {"PATH=/usr/bin:/bin", "HOME=" + home_, "TMPDIR=" + small};
  ToolRun r = tool_test::run(l);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(test_files::readFile(out_ + "/big.bin") == big());
  EXPECT_EQ(topNames(small), std::vector<std::string>{});
}

}  // namespace
