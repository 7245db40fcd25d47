// fetchling-download killed for real (SIGKILL, as a phone kills an app) about
// half-way, then run again: with -c it asks only for the ranges its state file
// did not hold and gives the exact file; when the server's file was replaced,
// the state is damaged or names another address, or -c is not given, it starts
// over and gives the exact file the server has now.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "DownloaderManager/ByteRanges.h"
#include "foundation/RunLoop.h"
#include "ResumeFixture.h"
#include "SpawnLogged.h"

namespace downloader_test {
namespace {

namespace fs = std::filesystem;

// fetchling-download as a child process, its output in a log file.
class ToolRun {
 public:
  // `tmp` is its TMPDIR: what a killed run leaves there goes with the test's folder.
  ToolRun(const std::vector<std::string>& args, const fs::path& log, const fs::path& tmp)
      : pid_(test_process::spawnLogged(FETCHLING_DOWNLOAD, args, log.string(),
                                       test_process::environmentWith("TMPDIR", tmp.string()))),
        spawned_(pid_ > 0) {}
  ~ToolRun() {
    if (!spawned_ || exited_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  bool spawned() const { return spawned_; }
  void killHard() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    killed_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  bool killed() const { return killed_; }
  // The exit code once it has exited within `seconds`; -1 otherwise.
  int exitCode(double seconds) {
    int status = 0;
    if (!NSRunLoop::main()->runUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool spawned_ = false;
  bool exited_ = false;
  bool killed_ = false;
};

// The state file in `folder`, whatever the partial file beside it is named.
std::optional<fs::path> stateFileIn(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".resume") return entry.path();
  }
  return std::nullopt;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct KillCase {
  const char* name;
  // What happens between the kill and the next run, given the served folder
  // and the state file; returns the bytes the next run must give ("" for the
  // served file as it was).
  std::function<std::string(const fs::path& www, const fs::path& state)> between;
  const char* path;       // downloaded by the next run
  bool continues;         // the next run has -c
  bool onlyMissing;       // it asks for the missing ranges only, or for all
  // Both runs ask with a user and password and a signed query, each run with
  // a signature of its own, as a stream's address comes anew each time.
  bool signedWithCredentials = false;
};

// The address of `url` with a user, a password and a signature.
std::string withSecrets(const std::string& url, const std::string& signature) {
  return "http://alice:pw-TOPSECRET@" + url.substr(url.find("://") + 3) + "?sig=TOPSECRET-" + signature;
}

void expectNoSecret(const std::string& what, const std::string& text) {
  for (const char* secret : {"alice", "TOPSECRET"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << what << " shows " << secret << ":\n" << text;
  }
}

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class ResumeKillTest : public ResumeTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  void SetUp() override {
    ResumeTest::SetUp();
    four_ = patternBytes(static_cast<std::size_t>(3 * qd::kRangeSize + 1000), 21);
    writeFile(dir_ / "www" / "four.bin", four_);
    writeFile(dir_ / "www" / "copy.bin", four_);
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "tmp");
  }
  std::vector<std::string> args(const std::string& path, bool continues, const char* signature = nullptr) const {
    std::vector<std::string> a = {signature ? withSecrets(url(path), signature) : url(path), "-o", (dir_ / "out" / "video.mp4").string(), "--connections", "1",
                                  "--verbose"};
    if (continues) a.push_back("-c");
    return a;
  }

  std::string four_;
};

TEST_P(ResumeKillTest, TheNextRunGivesTheExactFile) {
  const KillCase& c = GetParam();
  const long long total = static_cast<long long>(four_.size());
  // Two of the four ranges come whole; then the server goes silent, so the
  // run is surely killed with half of the file held.
  media_server::Fault silent = media_server::stall_after(0, std::chrono::seconds(60));
  silent.scope = media_server::FaultScope::Get;
  faultAfterRanges("/four.bin", 2, silent);
  std::optional<qd::ResumeState> held;
  {
    ToolRun first(args("/four.bin", false, c.signedWithCredentials ? "1" : nullptr), dir_ / "first.log",
                  dir_ / "tmp");
    ASSERT_TRUE(first.spawned());
    ASSERT_TRUE(runUntil(
        [&] {
          auto state = stateFileIn(dir_ / "out");
          held = state ? qd::decodeResumeState(readFile(*state)).state : std::nullopt;
          return held && rangesMissing(total, held->written).size() == 2;
        },
        60))
        << "the state file never held two ranges; log:\n"
        << readFile(dir_ / "first.log");
    first.killHard();
    ASSERT_TRUE(first.killed());
  }
  faultAfterRanges("", -1, {});
  server_->clear_faults();
  forgetRequests();
  auto stateFile = stateFileIn(dir_ / "out");
  ASSERT_TRUE(stateFile) << "the kill took the state file";
  if (c.signedWithCredentials) {
    expectNoSecret("the state file", readFile(*stateFile));
    expectNoSecret("the first run", readFile(dir_ / "first.log"));
  }
  std::string expected = c.between(dir_ / "www", *stateFile);
  if (expected.empty()) expected = four_;

  std::vector<std::string> left = namesIn(dir_ / "out");  // the killed run's part file and its state
  ToolRun next(args(c.path, c.continues, c.signedWithCredentials ? "2" : nullptr), dir_ / "next.log",
               dir_ / "tmp");
  ASSERT_TRUE(next.spawned());
  ASSERT_EQ(next.exitCode(60), 0) << readFile(dir_ / "next.log");
  if (c.signedWithCredentials) expectNoSecret("the next run", readFile(dir_ / "next.log"));
  EXPECT_TRUE(readFile(dir_ / "out" / "video.mp4") == expected) << "not the exact file";
  // Continuing takes the pieces up (or starts over in their place); a new
  // download leaves them for a later -c.
  std::vector<std::string> names = c.continues ? std::vector<std::string>{} : left;
  names.push_back("video.mp4");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(namesIn(dir_ / "out"), names) << "pieces or a state file stayed, or went";

  auto asked = rangesAsked(c.path);
  std::set<long long> want = c.onlyMissing ? rangesMissing(total, held->written) : allRanges(total);
  EXPECT_EQ(std::set<long long>(asked.begin(), asked.end()), want);
  EXPECT_EQ(asked.size(), want.size()) << "a range was asked twice";
}

INSTANTIATE_TEST_SUITE_P(
    AfterAKill, ResumeKillTest,
    ::testing::Values(
        KillCase{"Continued", [](const fs::path&, const fs::path&) { return std::string(); }, "/four.bin", true, true},
        KillCase{"ContinuedWithANewSignature", [](const fs::path&, const fs::path&) { return std::string(); },
                 "/four.bin", true, true, true},
        KillCase{"FileReplacedOnTheServer",
                 [](const fs::path& www, const fs::path&) {
                   auto before = fs::last_write_time(www / "four.bin");
                   std::string other = patternBytes(static_cast<std::size_t>(fs::file_size(www / "four.bin")), 22);
                   writeFile(www / "four.new", other);
                   fs::rename(www / "four.new", www / "four.bin");
                   fs::last_write_time(www / "four.bin", before + std::chrono::hours(1));
                   return other;
                 },
                 "/four.bin", true, false},
        KillCase{"DamagedState",
                 [](const fs::path&, const fs::path& state) {
                   std::string text = readFile(state);
                   text[text.size() / 2] ^= 0x01;
                   writeFile(state, text);
                   return std::string();
                 },
                 "/four.bin", true, false},
        KillCase{"StateOfAnotherAddress", [](const fs::path&, const fs::path&) { return std::string(); }, "/copy.bin",
                 true, false},
        KillCase{"WithoutContinue", [](const fs::path&, const fs::path&) { return std::string(); }, "/four.bin", false,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
