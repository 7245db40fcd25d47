// fetchling-merge end to end: a real process merging real files; exit 0 with OUT
// in place, exit 1 with one line that names the cause, exit 2 for a usage
// error, and never a leftover work folder or a file replaced without -y.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ToolProcess.h"
#include "ScratchDir.h"
#include "TestFiles.h"
#include "av/engine/MediaProbe.h"

namespace merge_test {
namespace {

namespace fs = std::filesystem;
using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

using ToolRun = test_process::CommandRun;  // output: stdout and stderr together
using test_process::quoted;

// `limits`: shell words run first, such as "ulimit -f 64;".
ToolRun runTool(const std::vector<std::string>& args, const std::string& limits = "") {
  // Each argument is quoted by itself, so spaces and shell characters in a path reach the tool as
  // one argument. `limits` goes in unquoted so that the shell runs it, and must therefore bring
  // its own closing semicolon.
  std::string command = limits + quoted(FETCHLING_MERGE);
  for (const auto& a : args) command += " " + quoted(a);
  // With the streams joined, a check for silence or for a single line covers both of them.
  return test_process::runCommand(command + " 2>&1");
}

// GoogleTest builds a new fixture for each test, so every test starts with two fresh inputs in the
// scratch folder and an OUT that does not exist yet. The parameterized suites below inherit the
// same start.
class MergeTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_test::quietLibav(); }
  void SetUp() override {
    video = av_test::makeOrFail(dir, "video.mp4", av_test::videoRecipe(VideoCodec::H264, Container::MP4, 2.5));
    audio = av_test::makeOrFail(dir, "audio.m4a", av_test::audioRecipe(AudioCodec::AAC, Container::M4A, 2.5));
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tool is not
    // started on an empty path.
    ASSERT_FALSE(video.empty() || audio.empty());
    // Only a path is made here; tests that need an earlier OUT write it themselves.
    out = dir.path("merged.mp4");
  }
  /// Names in the scratch folder, to see that nothing was left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // The iterator also gives names that start with a dot, so a hidden work folder shows up. It
    // does not go into subfolders: what is inside them needs a check of its own.
    for (const auto& e : fs::directory_iterator(fs::path(out).parent_path())) names.push_back(e.path().filename());
    // A directory is read in no set order; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  av_test::ScratchDir dir;
  std::string video, audio, out;
};

TEST_F(MergeTool, MergesIntoOutWithTheAudioFirstAndSaysNothing) {
  const ToolRun run = runTool({"--video", video, "--audio", audio, "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "") << "no progress line off a terminal";
  auto info = av::MediaProbe::open(out);
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info->tracks.size(), 2u);
  // The video is given first on the command line, so this order comes from the tool and not from
  // the arguments.
  EXPECT_EQ(info->tracks[0].kind, av::TrackKind::Audio);
  EXPECT_EQ(info->tracks[1].kind, av::TrackKind::Video);
  EXPECT_NEAR(info->duration.seconds(), 2.5, 0.1);
  // The exact list fails on an extra name as well as on a missing one.
  EXPECT_EQ(entries(), (std::vector<std::string>{"audio.m4a", "merged.mp4", "video.mp4"}));
}

// 0.9 is cut to 0 and one second is added, so both 2.5 second tracks end near 1.0. Rounding to the
// nearest second first would give 2.0.
TEST_F(MergeTool, TakesTheTruncatedDurationPlusOneSecond) {
  const ToolRun run = runTool({"--video", video, "--audio", audio, "--duration", "0.9", "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto info = av::MediaProbe::open(out);
  ASSERT_TRUE(info) << info.error().message;
  // Each track is measured, because one left at its full length could hide behind a single figure
  // for the file.
  for (const auto& t : info->tracks) EXPECT_NEAR(t.duration.seconds(), 1.0, 0.1) << av::trackKindName(t.kind);
}

// Both parameterized suites use this type. The table is built before any fixture has its scratch
// folder, so the arguments hold placeholder words that each test body swaps for real paths.
struct FailureCase {
  const char* name;
  /// Arguments, with VIDEO, AUDIO and OUT standing for the test's files.
  std::vector<std::string> args;
  // MergeToolFailure accepts this text anywhere in the output; MergeToolUsage wants it straight
  // after the program's name.
  const char* mentions;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MergeToolFailure : public MergeTool, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MergeToolFailure, ExitsOneWithOneLineAndLeavesNothing) {
  std::vector<std::string> args;
  // Only a whole argument is swapped. "OUT/" equals none of the words, so it reaches the tool as
  // it stands, a relative name with a slash at its end.
  for (const auto& a : GetParam().args)
    args.push_back(a == "VIDEO"     ? video
                   : a == "AUDIO"   ? audio
                   : a == "OUT"     ? out
                   : a == "DIR"     ? dir.path("folder")
                   : a == "DAMAGED" ? dir.path("damaged.mp4")
                                    : a);
  fs::create_directories(dir.path("folder"));
  // An MPEG-4 file type box and media data, but no index: the media library
  // has its own words for that, which must not reach the terminal.
  const std::string damaged("\0\0\0\x18" "ftypisom\0\0\x02\0" "isomiso2" "\0\0\0\x10" "mdat" "12345678", 40);
  test_files::writeFile(dir.path("damaged.mp4"), damaged);
  // Taken after the folder and the damaged file are made, so that both belong to the expected
  // listing.
  const auto before = entries();
  const ToolRun run = runTool(args);
  EXPECT_EQ(run.exitCode, 1);
  // This has to stop the test: for empty output, size() - 1 below wraps round to the value of
  // npos, which is also what find returns, and the one-line check would pass.
  ASSERT_FALSE(run.output.empty());
  // The first newline must be the last character, which rules out a second line and also a line
  // without an ending.
  EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the prefix.
  EXPECT_EQ(run.output.rfind("fetchling-merge: ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find(GetParam().mentions), std::string::npos) << run.output;
  EXPECT_EQ(entries(), before) << "nothing added, nothing removed";
}

// The first case passes the video file as the audio, a readable file that lacks the wanted track.
// OutIsAFolder gives -y, so its refusal cannot come from the rule against replacing an existing
// OUT.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeToolFailure,
    ::testing::Values(
        FailureCase{"AudioFileWithoutAudio", {"--video", "VIDEO", "--audio", "VIDEO", "-o", "OUT"}, "no audio track in /"},
        FailureCase{"MissingVideo", {"--video", "/nonexistent/v.mp4", "--audio", "AUDIO", "-o", "OUT"},
                    "no such file: /nonexistent/v.mp4"},
        FailureCase{"DamagedVideo", {"--video", "DAMAGED", "--audio", "AUDIO", "-o", "OUT"},
                    "no video track in /"},
        FailureCase{"OutIsAFolder", {"--video", "VIDEO", "--audio", "AUDIO", "-y", "-o", "DIR"}, "is a folder"},
        FailureCase{"OutEndsInASlash", {"--video", "VIDEO", "--audio", "AUDIO", "-o", "OUT/"}, "names a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// A suite of its own, because a usage error has another exit code and prints the usage after its
// reason, which the one-line check above would reject.
class MergeToolUsage : public MergeTool, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MergeToolUsage, ExitsTwoWithTheReasonAndTheUsage) {
  std::vector<std::string> args;
  for (const auto& a : GetParam().args) args.push_back(a == "VIDEO" ? video : a == "AUDIO" ? audio : a == "OUT" ? out : a);
  const auto before = entries();
  const ToolRun run = runTool(args);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output.rfind(std::string("fetchling-merge: ") + GetParam().mentions, 0), 0u) << run.output;
  // The newline in front requires the usage to start on a line of its own, below the reason.
  EXPECT_NE(run.output.find("\nusage: fetchling-merge "), std::string::npos) << run.output;
  EXPECT_EQ(entries(), before) << "nothing added, nothing removed";
}

// Most cases spoil a single thing in an otherwise full command, so that the reason printed can be
// tied to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeToolUsage,
    ::testing::Values(
        FailureCase{"NoAudioOption", {"--video", "VIDEO", "-o", "OUT"}, "missing --audio"},
        FailureCase{"NoOutput", {"--video", "VIDEO", "--audio", "AUDIO"}, "missing -o OUT"},
        FailureCase{"BadDuration", {"--video", "VIDEO", "--audio", "AUDIO", "--duration", "soon", "-o", "OUT"},
                    "--duration takes a number"},
        FailureCase{"ValueMissing", {"--video", "VIDEO", "--audio"}, "--audio needs a value"},
        FailureCase{"FlagWithValue", {"--video", "VIDEO", "--audio", "AUDIO", "-o", "OUT", "--overwrite=1"},
                    "--overwrite takes no value"},
        FailureCase{"UnknownOption", {"--video", "VIDEO", "--audio", "AUDIO", "--fast", "-o", "OUT"},
                    "unknown argument \"--fast\""},
        FailureCase{"StandardOutput", {"--video", "VIDEO", "--audio", "AUDIO", "-o", "-"},
                    "-o - (standard output) is not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeTool, AnswersHelpAndVersionWithoutTouchingAFile) {
  const auto before = entries();
  // Each flag is given alone, without the options a merge requires, so it must be answered before
  // those are found missing.
  for (const char* flag : {"--help", "-h", "--version"}) {
    const ToolRun run = runTool({flag});
    EXPECT_EQ(run.exitCode, 0) << flag;
    // The flag is made a std::string so that its text is compared; == on two char pointers would
    // compare addresses.
    EXPECT_EQ(run.output.rfind(std::string(flag) == "--version" ? "fetchling-merge " : "usage: fetchling-merge ", 0),
              0u)
        << run.output;
  }
  EXPECT_EQ(entries(), before);
}

TEST_F(MergeTool, ReplacesAnExistingOutOnlyWithYes) {
  // These four bytes are no media file, so the probe below can succeed only if the contents were
  // replaced.
  dir.write("merged.mp4", "mine");
  const ToolRun run = runTool({"--video", video, "--audio", audio, "-y", "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(av::MediaProbe::open(out)) << "the merged file took the old one's place";
  EXPECT_EQ(entries(), (std::vector<std::string>{"audio.m4a", "merged.mp4", "video.mp4"}));
}

TEST_F(MergeTool, TheFileSizeLimitFailsTheMergeAndLeavesNothing) {
  const auto before = entries();
  // The tool inherits the limit from the shell. Writing past it raises SIGXFSZ, which by default
  // kills the process, so exit code 1 with a message shows that the tool met the limit as an
  // ordinary error.
  const ToolRun run = runTool({"--video", video, "--audio", audio, "-o", out}, "ulimit -f 16; ");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.output.rfind("fetchling-merge: ", 0), 0u) << run.output;
  EXPECT_EQ(entries(), before) << "no work folder, no partial file";
}

TEST_F(MergeTool, WarnsOfANameWithoutAnMpeg4ExtensionAndMergesAllTheSame) {
  // The new name stays in the same folder, so entries(), which goes by the parent of `out`, would
  // still list the right place.
  out = dir.path("merged.avi");
  const ToolRun run = runTool({"--video", video, "--audio", audio, "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The warning must open the output, while the exit code stays 0.
  EXPECT_EQ(run.output.rfind("fetchling-merge: warning: " + out + " has no MPEG-4 extension", 0), 0u) << run.output;
  EXPECT_TRUE(av::MediaProbe::open(out));
}

TEST_F(MergeTool, AnExistingOutIsNeverReplaced) {
  dir.write("merged.mp4", "mine");
  const ToolRun run = runTool({"--video", video, "--audio", audio, "-o", out});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("merged.mp4 already exists; give -y to replace it"), std::string::npos) << run.output;
  // The old bytes are compared, since a listing of names could not tell a replaced file from the
  // first one.
  EXPECT_EQ(av_test::readAll(out), "mine");
  EXPECT_EQ(entries(), (std::vector<std::string>{"audio.m4a", "merged.mp4", "video.mp4"}));
}

// What merges that are gone left beside OUT, next to what is not theirs to
// clear: the work folder of a merge that is killed, of one that lives (its
// lock held: here by the test, as a live merge holds it), folders and links
// that only bear the name, and another user's.
TEST_F(MergeTool, TheNextMergeClearsTheWorkFoldersOfKilledMergesAndNoOther) {
  const std::string folder = fs::path(out).parent_path().string();
  // A merge killed at once when its work folder shows, tried until the kill
  // came before the merge was done (it is quick).
  std::string killedFolder;
  for (int attempt = 0; attempt < 20 && killedFolder.empty(); ++attempt) {
    // An earlier attempt may have finished and left OUT, and without -y the next merge would then
    // refuse to run. Removing a file that is not there is no error.
    fs::remove(out);
    tool_test::Launch l{FETCHLING_MERGE, {"--video", video, "--audio", audio, "-o", out}, "", {"PATH=/usr/bin:/bin"},
                        std::nullopt, dir.path(""), std::nullopt};
    // Started without waiting for its end, so that the test holds the pid while the merge is at
    // work.
    pid_t pid = tool_test::start(l);
    auto workFolder = [&]() -> std::string {
      // A folder counts only once its lock has contents. A kill before that would leave a folder
      // without a usable lock, much like the one below that the next merge must not touch.
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(".fetchling-merge-") &&
            !av_test::readAll(e.path().string() + "/lock").empty())
          return e.path().string();
      return "";
    };
    std::string seen;
    tool_test::waitUntil([&] {
      seen = workFolder();
      // The folder is looked at first, and || then skips waitpid, so a merge that is about to be
      // killed has not been reaped and its pid is still its own. With WNOHANG, waitpid gives 0
      // while the merge runs and the pid once it has ended.
      return !seen.empty() || ::waitpid(pid, nullptr, WNOHANG) == pid;
    });
    if (seen.empty()) continue;  // the merge ended first (and was reaped)
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The merge may have finished and cleared its folder between the sighting and the kill; such
    // an attempt does not count and the loop tries again.
    if (fs::exists(seen)) killedFolder = seen;
  }
  ASSERT_FALSE(killedFolder.empty()) << "no merge was caught with its work folder";
  // OUT may already have been in place when the kill came, and the output files of the launch lie
  // in the same folder. They go, so that the exact listing at the end holds.
  fs::remove(out);
  fs::remove(dir.path("stdout"));
  fs::remove(dir.path("stderr"));

  // A live merge's folder: its lock held.
  const std::string live = folder + "/.fetchling-merge-Live01";
  fs::create_directories(live + "/inside");
  test_files::writeFile(live + "/lock", std::to_string(::getpid()) + "\n");
  // The lock belongs to this open descriptor, which stays open until the end of the test.
  // O_CLOEXEC keeps the tool started below from inheriting it.
  int held = ::open((live + "/lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // LOCK_NB makes a lock that cannot be had fail at once instead of hanging the test.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // Only the name: a folder without a lock, a link to a folder of someone's files.
  fs::create_directories(folder + "/.fetchling-merge-NoLck2/inside");
  // This folder gets a lock file with contents that nobody holds, so seen through the link it
  // looks like a dead merge's folder; only the link itself tells it apart.
  fs::create_directories(folder + "/elsewhere");
  test_files::writeFile(folder + "/elsewhere/lock", "1\n");
  fs::create_directory_symlink(folder + "/elsewhere", folder + "/.fetchling-merge-Link03");
  std::vector<std::string> untouched = {".fetchling-merge-Link03", ".fetchling-merge-Live01", ".fetchling-merge-NoLck2",
                                        "elsewhere"};
  // Only root may give files to another user, so this case is left out of the setup and of the
  // expected names for anyone else.
  if (::geteuid() == 0) {
    fs::create_directories(folder + "/.fetchling-merge-Other4");
    test_files::writeFile(folder + "/.fetchling-merge-Other4/lock", "1\n");
    EXPECT_EQ(::chown((folder + "/.fetchling-merge-Other4").c_str(), 65534, 65534), 0);
    EXPECT_EQ(::chown((folder + "/.fetchling-merge-Other4/lock").c_str(), 65534, 65534), 0);
    untouched.push_back(".fetchling-merge-Other4");
  }

  const ToolRun run = runTool({"--video", video, "--audio", audio, "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // SIGKILL gave the merge no chance to tidy up, but the kernel drops a dead process's lock, which
  // is how its folder differs from the live one.
  EXPECT_FALSE(fs::exists(killedFolder)) << "the killed merge's work folder stayed";
  std::vector<std::string> expected = {"audio.m4a", "merged.mp4", "video.mp4"};
  expected.insert(expected.end(), untouched.begin(), untouched.end());
  // entries() returns its names sorted, so the list put together here must be too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);
  // The listing shows only top-level names. These two checks see that the live folder was not
  // emptied and that nothing was deleted through the link.
  EXPECT_TRUE(fs::exists(live + "/inside"));
  EXPECT_TRUE(fs::exists(folder + "/elsewhere/lock"));
  ::close(held);
}

}  // namespace
}  // namespace merge_test
