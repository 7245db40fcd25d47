// host-sim run as a person or a script runs it: a temporary device root, a
// folder of built tweaks, a catalog and a script; what it prints, its exit
// status, and what it left on the device.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostIdentity.h"
#include "ScratchHost.h"
#include "SimRun.h"
#include "foundation/core/Plist.h"

namespace host {
namespace {

namespace fs = std::filesystem;

using testing::Outcome;
using testing::slurp;
using testing::spit;

// Runs host-sim through testing::runHostSim, or forks it directly where a test needs a terminal or
// signals, then judges it by exit status, stdout, stderr and the files it leaves. The HostSim
// fixture supplies a scratch folder holding a tweaks folder and a catalog; the device root beside
// them is only a path until host-sim or a test fills it. What is installed or logged on a device
// stays there for the next run, so tests that loop over several runs clear it when old state would
// blur the result. Expected messages are spelled out, so rewording host-sim's output means
// changing them here too.
std::string filter(const std::string& bundleId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>Filter</key><dict><key>Bundles</key><array><string>" +
         bundleId + "</string></array></dict></dict></plist>\n";
}

// One video is enough for the tests: its id turns up in the error for an unknown video, and its 75
// seconds must be shown as 1:15.
const char* kCatalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>videos</key><array>
<dict><key>id</key><string>clip1</string><key>title</key><string>Clip one</string>
<key>duration</key><real>75</real></dict>
</array></dict></plist>
)";

class HostSim : public ::testing::Test {
 protected:
  // SetUp does not create this folder, so a test can tell whether host-sim made a device.
  fs::path root() const { return fs::path(temp_.path()) / "device"; }
  fs::path tweaks() const { return fs::path(temp_.path()) / "tweaks"; }
  // Joined as strings because device paths start with a slash: with the path operator / an
  // absolute right side replaces the left one, and the test would then touch the real machine's
  // folders.
  fs::path onDevice(const std::string& devicePath) const { return root().string() + devicePath; }

  // The tweaks folder must exist even when it stays empty, since host-sim refuses to start when
  // the folder named by --tweaks is missing.
  void SetUp() override {
    fs::create_directories(tweaks());
    spit(fs::path(temp_.path()) / "catalog.plist", kCatalog);
  }

  // Runs host-sim with the usual device, tweaks and catalog, the script given
  // on stdin with --script -.
  Outcome runScript(const std::string& script) {
    return run({"--device-root", root().string(), "--tweaks", tweaks().string(), "--catalog",
                (fs::path(temp_.path()) / "catalog.plist").string(), "--script", "-"},
               script);
  }

  // Adds no arguments of its own, so a test can leave out the device, catalog or script. The
  // environment is text such as "NAME=value ", with a space after each setting.
  Outcome run(const std::vector<std::string>& args, const std::string& input, const std::string& environment = "") {
    return testing::runHostSim(args, input, temp_.path(), environment);
  }

  testing::TempFolder temp_;
};

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". A piece that cannot overlap itself gives the plain number of occurrences.
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(HostSim, RunsAScriptPrintingTheScreensAndStopsAtQuit) {
  // The first screen step shows home and the second the watch screen, so the tab bar, the home row
  // and the watch title are each expected once. Were the step after quit to run, the title would
  // be counted twice.
  Outcome r = runScript("# a session\nscreen\nopen clip1\nlong-press 100 200 0.1\nscreen\nquit\nscreen\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("host-sim: tweaks from " + tweaks().string() + ": none"), std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "| [Home] [Explore] [Shorts] [+] [Subscriptions] [Library]"), 1u) << r.out;
  EXPECT_EQ(count(r.out, "| clip1  Clip one  (1:15)"), 1u) << r.out;
  EXPECT_EQ(count(r.out, "| > Clip one"), 1u) << "the screen after quit is not printed\n" << r.out;

  // The device is set up as the host's: its bundle names it.
  auto info = fdn::readDictionaryFile(onDevice(fdn::device::appBundleDir(kAppName) + "/Info.plist"));
  // Stops here on failure, because the lines below dereference the result.
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_TRUE(info->find("CFBundleIdentifier"));
  EXPECT_EQ(*info->find("CFBundleIdentifier")->asString(), kBundleId);
  EXPECT_EQ(*info->find("CFBundleExecutable")->asString(), kAppName);
  EXPECT_TRUE(fs::is_directory(onDevice(fdn::device::documentsDir())));
}

struct FailingCase {
  const char* script;
  // Given without its line break; the test adds one and compares all of stderr, so a second line
  // or a stray warning fails the case as well.
  std::string reason;  // the one line on stderr
  // Tells a step that fails when it runs from a script refused as a whole. "open nosuch" fails
  // after the screen before it was printed, giving 1; the unknown step "fly" is found before the
  // first step runs, giving 0 although a screen step precedes it.
  size_t screens;      // how many screens were printed before it
};

TEST_F(HostSim, AFailingStepEndsTheSessionWithItsReason) {
  const FailingCase cases[] = {
      {"screen\nopen nosuch\nscreen\n",
       "host-sim: line 2: open: no video \"nosuch\" in the catalog (it has clip1)", 1},
      {"screen\n\ntap \"OK\"\n",
       "host-sim: line 3: tap: no sheet or alert on screen to pick \"OK\" from", 1},
      {"open clip1\nwait-until sheet 0.1\n",
       "host-sim: line 2: wait-until sheet: still not so after 0.1 s", 0},
      {"screen\nfly away\n",
       "host-sim: script -: line 2: unknown step \"fly\" (open, long-press, tap, tap-first, "
       "wait-until, screen, snapshot, layout, album, sleep, help, quit)",
       0},
      {"tap-first\n", "host-sim: line 1: tap-first: no sheet or alert on screen", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome r = runScript(c.script);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.reason + "\n");
    // The border counts only when a line starting with "|" follows it, which is the top of a
    // screen. The bottom border has no such line after it, so each screen adds one and not two.
    EXPECT_EQ(count(r.out, "+----------------------------------------------------------+\n|"),
              c.screens)
        << r.out;
  }
}

// Each case adds its arguments to a valid device root and feeds a screen step on stdin, so a drawn
// border on stdout would show that a step ran despite the refusal.
TEST_F(HostSim, BadSetUpIsRefusedBeforeAnythingRuns) {
  spit(fs::path(temp_.path()) / "bad.plist", "<plist><dict><key>videos</key><string>x</string></dict></plist>");
  const std::string catalog = (fs::path(temp_.path()) / "bad.plist").string();
  struct Case {
    std::vector<std::string> args;
    // Only the beginning of the line: the message for an unknown argument goes on with the usage
    // text, which is not repeated here.
    std::string reason;
    int status;  // 2: a usage error, 1: a failure
  };
  const Case cases[] = {
      {{"--catalog", catalog},
       "host-sim: catalog " + catalog + ": \"videos\" must be an array, not a string", 1},
      {{"--tweaks", (fs::path(temp_.path()) / "none").string()},
       "host-sim: tweaks folder " + (fs::path(temp_.path()) / "none").string() + " does not exist", 1},
      {{"--script", "/nonexistent/script.txt"}, "host-sim: script: cannot open", 1},
      {{"--verbose"}, "host-sim: unknown argument \"--verbose\"; usage: host-sim", 2},
      {{"--catalog"}, "host-sim: --catalog needs a value", 2},
      {{"--photos", "yes"},
       "host-sim: --photos takes granted, limited, denied or restricted, not \"yes\"", 2},
      {{"--list-videos"}, "host-sim: --list-videos needs --catalog", 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--device-root", root().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args, "screen\n");
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(r.status, c.status);
    // rfind with position 0 can match only at the very start, so this asks whether stderr begins
    // with the reason. The next check keeps the whole message on one line.
    EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(r.out.find("+---"), std::string::npos) << r.out;
  }
}

TEST_F(HostSim, TheAlbumStepShowsWhatIsSavedAndWaitingWantsANewVideo) {
  // Both files are put on the device before host-sim starts. The first holds five characters,
  // hence "5 bytes" below; the second, with its leading dot, stands for a save still being copied
  // and must not be listed.
  spit(onDevice(fdn::device::photoAlbumDir() + "/IMG_0001.MP4"), "video");
  spit(onDevice(fdn::device::photoAlbumDir() + "/.IMG_incoming.X1"), "half a video");
  // The video already in the album does not satisfy wait-until album: the step wants one that
  // arrives while it waits, so it runs out its 0.1 s and fails.
  Outcome r = runScript("album\nwait-until album 0.1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nalbum: IMG_0001.MP4 (5 bytes, no media the album can read)\n"), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "album:"), 1u) << "the save still being copied is left out\n" << r.out;
  EXPECT_EQ(r.err, "host-sim: line 2: wait-until album: still not so after 0.1 s\n");
}

// The width and height a PNG file's header gives, or 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
  // 24 bytes reach just to the end of the height: an 8-byte signature, the first chunk's 4-byte
  // length and 4-byte type, then width at 16 and height at 20. The first signature byte is not a
  // letter, so "PNG" is looked for from byte 1.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](size_t at) {
    uint32_t v = 0;
    // PNG stores numbers with the highest byte first, so bytes 00 00 03 0C give 3 * 256 + 12 =
    // 780. Without the cast a byte above 7F could be a negative char, and its sign bits would
    // overwrite the bytes already read.
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

TEST_F(HostSim, PicturesOfTheScreenAtTheStepAndAfterEachScreenStep) {
  const fs::path shots = fs::path(temp_.path()) / "shots";
  // The name has a space in it on purpose: the script has to quote it, and the quotes must not end
  // up in the file's name.
  const fs::path one = fs::path(temp_.path()) / "home screen.png";
  Outcome r = run({"--device-root", root().string(), "--tweaks", tweaks().string(), "--catalog",
                   (fs::path(temp_.path()) / "catalog.plist").string(), "--snapshots", shots.string(),
                   "--script", "-"},
                  "snapshot \"" + one.string() + "\"\nscreen\nopen clip1\nscreen\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pngSize(slurp(one)), std::make_pair(780u, 1688u));
  EXPECT_EQ(pngSize(slurp(shots / "screen-01.png")), std::make_pair(780u, 1688u));
  EXPECT_EQ(pngSize(slurp(shots / "screen-02.png")), std::make_pair(780u, 1688u));
  // Only the two screen steps take a number; the picture asked for by the snapshot step goes to
  // its own file and does not move the count.
  EXPECT_FALSE(fs::exists(shots / "screen-03.png"));
  // Home and watch screen: two different pictures.
  EXPECT_NE(slurp(shots / "screen-01.png"), slurp(shots / "screen-02.png"));

  // A picture that cannot be written fails its step, names the file, and leaves nothing.
  const fs::path nowhere = fs::path(temp_.path()) / "no-such-folder" / "x.png";
  // The folder is missing, so the write has to fail. The check after it makes sure that host-sim
  // did not create the folder along the way.
  Outcome bad = runScript("snapshot " + nowhere.string() + "\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("host-sim: line 1: snapshot " + nowhere.string() + ": "), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST_F(HostSim, ListsTheCatalogsVideos) {
  Outcome r = run({"--catalog", (fs::path(temp_.path()) / "catalog.plist").string(), "--list-videos"},
                  "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "clip1\n");
  EXPECT_FALSE(fs::exists(root())) << "listing sets up no device";
}

TEST_F(HostSim, TypedLinesRunAsTheyComeAndTheFirstBadOneEndsAPipedSession) {
  Outcome r = run({"--device-root", root().string(), "--tweaks", tweaks().string()},
              "screen\nscreen extra\nscreen\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "host-sim: line 2: screen takes no arguments\n");
  EXPECT_EQ(count(r.out, "| No videos in the catalog"), 1u) << r.out;
  EXPECT_EQ(r.out.find("host> "), std::string::npos) << "no prompt when stdin is no terminal";

  // Input that simply ends, with no quit, is a success.
  Outcome ok = run({"--device-root", root().string(), "--tweaks", tweaks().string()}, "screen\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(HostSim, InstallsTheBuiltTweaksAndLoadsThoseWhoseFilterNamesTheHost) {
  fs::copy_file(PRESS_TWEAK, tweaks() / "PressTweak.so");
  spit(tweaks() / "PressTweak.plist", filter(kBundleId));
  fs::copy_file(ELSEWHERE_TWEAK, tweaks() / "Elsewhere.so");
  // This filter names another bundle, so the library must be copied to the device but not loaded;
  // its load message on stderr would give it away.
  spit(tweaks() / "Elsewhere.plist", filter("com.example.elsewhere"));
  spit(tweaks() / "Vantor.bundle" / "en.lproj" / "Localizable.strings", "\"VIDEO\" = \"Video\";\n");
  // Neither a library, a filter nor a bundle, so it is left out of the printed list and is not
  // installed.
  spit(tweaks() / "notes.txt", "not a tweak");

  // Four screens are printed: home, the watch screen with the sheet, the same with the alert, and
  // the same after the alert is answered. The watch title is thus counted three times, the sheet's
  // title and the alert's once each. The waits come before the screens because a screen printed
  // too early would miss the sheet or the alert.
  Outcome r = runScript(
      "screen\nopen clip1\nlong-press 100 200\nwait-until sheet 10\nscreen\n"
      "tap \"Hello\"\nwait-until alert 10\nscreen\ntap-first\nscreen\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err.find("ELSEWHERE LOADED"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("tweaks from " + tweaks().string() +
                       ": Elsewhere.plist, Elsewhere.so, PressTweak.plist, PressTweak.so, "
                       "Vantor.bundle\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("substrate: loaded PressTweak.so"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("substrate: skipped Elsewhere.so: filter does not match"), std::string::npos)
      << r.out;
  // The tweak's hooks reach the host's own calls: one tab fewer, a sheet on a long press.
  EXPECT_NE(r.out.find("| [Home] [Explore] [+] [Subscriptions] [Library]"), std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "| Fixture menu"), 1u) << r.out;
  EXPECT_EQ(count(r.out, "| Picked"), 1u) << r.out;
  EXPECT_EQ(count(r.out, "| > Clip one"), 3u) << r.out;

  const std::string libraries = fdn::device::tweaksDir();
  // Elsewhere's files are expected as well: the filter decides about loading, not about
  // installing.
  for (const char* f : {"PressTweak.so", "PressTweak.plist", "Elsewhere.so", "Elsewhere.plist"})
    EXPECT_TRUE(fs::is_regular_file(onDevice(libraries + "/" + f))) << f;
  EXPECT_FALSE(fs::exists(onDevice(libraries + "/notes.txt")));
  EXPECT_EQ(slurp(onDevice(fdn::device::applicationSupportDir() +
                           "/Vantor.bundle/en.lproj/Localizable.strings")),
            "\"VIDEO\" = \"Video\";\n");
}

TEST_F(HostSim, AtThePromptAMistakenStepIsAnsweredAndForgotten) {
  // A terminal, as a person has: host-sim prompts and goes on after an error.
  const std::string device = root().string(), built = tweaks().string();
  int terminal = -1;
  // The child gets the new terminal as stdin, stdout and stderr, so host-sim sees a person's
  // terminal and its errors arrive mixed with its screens. The parent keeps the other end.
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  // exec returns only when it fails. The child then leaves with _exit, so it does not go on as a
  // second copy of the test program or flush output buffers inherited from it.
  if (pid == 0) {
    ::execl(HOST_SIM, HOST_SIM, "--device-root", device.c_str(), "--tweaks", built.c_str(), nullptr);
    ::_exit(127);
  }
  // The terminal may echo these words, so finding "screen" in the output would prove nothing; the
  // checks look for text that only host-sim writes.
  const std::string typed = "scren\nscreen\nquit\n";
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string shown;
  char buffer[4096];
  // Reads until the host has closed its end, which shows up as 0 or as an error; both stop the
  // loop. This comes before waitpid, since a host blocked on a full terminal would not exit.
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
  ::close(terminal);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a typo on the way is no failure of the session\n" << shown;
  EXPECT_NE(shown.find("error: line 1: unknown step \"scren\""), std::string::npos) << shown;
  EXPECT_EQ(count(shown, "| No videos in the catalog"), 1u) << "the next step ran\n" << shown;
  // One prompt for each typed line is the least there can be.
  EXPECT_GE(count(shown, "host> "), 3u) << shown;
}

TEST_F(HostSim, TheTweaksLogGoesToTheDevicesLogAndToStderrOnlyWithLog) {
  fs::copy_file(PRESS_TWEAK, tweaks() / "PressTweak.so");
  spit(tweaks() / "PressTweak.plist", filter(kBundleId));
  const std::vector<std::string> base = {"--device-root", root().string(), "--tweaks", tweaks().string(),
                                         "--script", "-"};
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "--log" : "no --log");
    // Starts each run with an empty device, so the line found in the system log was written by
    // this run and not by the one before.
    fs::remove_all(root());
    std::vector<std::string> args = base;
    if (shown) args.push_back("--log");
    Outcome r = run(args, "quit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the two truths: with --log the line must be on stderr, without it the line must be
    // absent.
    EXPECT_EQ(r.err.find("press-tweak | hooks installed") != std::string::npos, shown) << r.err;
    EXPECT_EQ(r.out.find("press-tweak |"), std::string::npos) << "never among the screens\n" << r.out;
    EXPECT_NE(slurp(onDevice(fdn::device::systemLogFile())).find("press-tweak | hooks installed"), std::string::npos);
  }
}

TEST_F(HostSim, AnswersHelpAndVersionOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    const char* begins;
  } cases[] = {{{"--help"}, "usage: host-sim "}, {{"-h"}, "usage: host-sim "}, {{"--version"}, "host-sim "}};
  for (const auto& c : cases) {
    Outcome r = run(c.args, "");
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out.rfind(c.begins, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  Outcome help = run({"--help"}, "");
  // Each option is looked for after a line break and two spaces, so a mention in the middle of
  // another option's text does not count.
  for (const char* option : {"--device-root DIR", "--catalog FILE", "--script FILE|-", "--tweaks DIR", "--photos ",
                             "--snapshots DIR", "--serve [PORT]", "--quit-wait SECONDS", "--log", "--list-videos",
                             "-h, --help"})
    EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option << "\n" << help.out;
  EXPECT_FALSE(fs::exists(root())) << "no device for a question";
}

TEST_F(HostSim, TheHelpStepListsEveryStepOnALineOfItsOwn) {
  Outcome r = runScript("help\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The space after each name matters: "tap " must not be satisfied by the line for tap-first.
  for (const char* step : {"open ", "long-press ", "tap ", "tap-first ", "wait-until ", "wait-until progress ",
                           "screen ", "snapshot ", "layout ", "album ", "sleep ", "help ", "quit "})
    EXPECT_NE(r.out.find(std::string("\n") + step), std::string::npos) << step << "\n" << r.out;
  EXPECT_NE(r.out.find("|idle "), std::string::npos) << r.out;
}

TEST_F(HostSim, TextFromOutsideReachesTheTerminalEscaped) {
  fdn::Dictionary video;
  // The id and title carry raw control bytes: 1B is escape, 07 is the bell, and C2 9B is UTF-8 for
  // U+009B, a one-character form of escape followed by "[". Printed as they are, they could
  // recolour or clear the terminal or set its title.
  video.set("id", "clip\x1b[31m");
  video.set("title", "Clip \x1b]0;owned\x07 \x1b[2J\xc2\x9b");
  video.set("duration", 75.0);
  fdn::Dictionary catalog;
  catalog.set("videos", fdn::Array{fdn::Value(video)});
  const fs::path file = fs::path(temp_.path()) / "catalog.plist";
  ASSERT_TRUE(fdn::writePlistFile(file.string(), fdn::Value(catalog)));

  // The doubled backslash puts the visible text \x1b into the script, not the escape byte, so a
  // raw escape in the output can come only from the catalog.
  Outcome shown = runScript("screen\nopen clip\\x1b[31m\n");
  EXPECT_NE(shown.out.find("Clip \\x1b]0;owned\\x07 \\x1b[2J\\u009b"), std::string::npos) << shown.out;
  Outcome listed = run({"--catalog", file.string(), "--list-videos"}, "");
  EXPECT_EQ(listed.out, "clip\\x1b[31m\n");
  for (const Outcome* r : {&shown, &listed}) {
    EXPECT_EQ(r->out.find('\x1b'), std::string::npos) << r->out;
    EXPECT_EQ(r->err.find('\x1b'), std::string::npos) << r->err;
    EXPECT_EQ(r->out.find("\xc2\x9b"), std::string::npos) << r->out;
  }
}

TEST_F(HostSim, SaysWhichSwitchesKeepAnInstalledTweakOff) {
  // A tweak installed under a name of the project's tweaks, with its filter.
  fs::copy_file(PRESS_TWEAK, tweaks() / "Hushbar.so");
  spit(tweaks() / "Hushbar.plist", filter(kBundleId));
  Outcome off = runScript("quit\n");
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_NE(off.out.find("host-sim: Hushbar.so is installed but off; switches off: Enabledvtr kEnableFocusMode"),
            std::string::npos)
      << off.out;

  // Written to the same device between the two runs. The tweak stays in place and only the two
  // switches change, so the missing message in the second run is their doing.
  fdn::Dictionary prefs;
  prefs.set("Enabledvtr", true);
  prefs.set("kEnableFocusMode", true);
  fs::create_directories(onDevice(fdn::device::preferencesDir()));
  ASSERT_TRUE(fdn::writePlistFile(onDevice(fdn::device::preferencesFile(kBundleId)).string(), fdn::Value(prefs)));
  Outcome on = runScript("quit\n");
  ASSERT_EQ(on.status, 0) << on.err;
  EXPECT_EQ(on.out.find("is installed but off"), std::string::npos) << on.out;
}

TEST_F(HostSim, ATweakThatEndsTheHostWhileLoadingIsNamedAndNoSuccess) {
  // Both libraries end the process as they load, one by a crash and one by an exit. Only the crash
  // is blamed on a library by name; the exit gets the general line that the steps were not done.
  struct Case {
    const char* library;
    const char* name;
    const char* said;
  } cases[] = {
      {CRASH_AT_LOAD_TWEAK, "CrashAtLoad", "host-sim: CrashAtLoad.so crashed while loading\n"},
      {EXIT_AT_LOAD_TWEAK, "ExitAtLoad", "host-sim: the host ended before its steps were done\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tweaks());
    fs::remove_all(root());  // the device keeps what was installed before
    fs::create_directories(tweaks());
    fs::copy_file(c.library, tweaks() / (std::string(c.name) + ".so"));
    spit(tweaks() / (std::string(c.name) + ".plist"), filter(kBundleId));
    Outcome r = runScript("screen\nquit\n");
    // The exact status is left open, but it must not be 0, or a script would take the ended host
    // for a finished session.
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("host-sim: tweaks from "), std::string::npos) << "printed before the end, not lost\n"
                                                                        << r.out;
    EXPECT_EQ(r.out.find("+---"), std::string::npos) << "no step ran\n" << r.out;
  }
}

// One run with the chore fixture loaded. The fixture reads its orders from the environment and
// records in a file how its album save went, so the mark is evidence from inside the host, apart
// from what host-sim prints.
struct UnderWayCase {
  const char* what;
  const char* chore;  // how the fixture's album save goes: "ends" or "never"
  const char* quitWait;
  const char* script;
  int status;
  // An empty string also demands something: stdout must then hold no line about waiting.
  const char* said;   // on stdout
  std::string reason; // the line on stderr, "" for none
  const char* mark;   // how the album save went
};

TEST_F(HostSim, TheEndOfTheStepsLetsWorkUnderWayFinishOrSaysItWasCut) {
  fs::copy_file(CHORE_TWEAK, tweaks() / "ChoreTweak.so");
  spit(tweaks() / "ChoreTweak.plist", filter(kBundleId));
  // The status follows the save's fate. A save that ends within the 60 s leaves 0; one cut after
  // 0.2 s leaves 1 and expires. In the fourth case the script itself waits, so quit finds nothing
  // under way. In the last the step has failed, so the save is cut at once although --quit-wait
  // would allow 60 s.
  const UnderWayCase cases[] = {
      {"quit waits for it", "ends", "60", "quit\n", 0,
       "host-sim: waiting for the album save under way to end (at most 60 s)\n", "", "ended"},
      {"so does the end of the steps", "ends", "60", "screen\n", 0,
       "host-sim: waiting for the album save under way to end (at most 60 s)\n", "", "ended"},
      {"past the bound it is cut", "never", "0.2", "quit\n", 1,
       "host-sim: waiting for the album save under way to end (at most 0.2 s)\n",
       "host-sim: quit cut the album save under way after 0.2 s\n", "expired"},
      {"a script can wait until nothing is under way", "ends", "60", "wait-until idle 60\nquit\n", 0, "", "",
       "ended"},
      {"a failed step cuts it at once", "never", "60", "wait-until idle 0.2\n", 1,
       "host-sim: cut the album save under way\n", "host-sim: line 1: wait-until idle: still not so after 0.2 s\n",
       "expired"},
  };
  const std::string mark = (fs::path(temp_.path()) / "mark").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the last case's mark, which could otherwise pass for this one's.
    fs::remove(mark);
    Outcome r = run({"--device-root", root().string(), "--tweaks", tweaks().string(), "--quit-wait", c.quitWait,
                     "--script", "-"},
                    c.script, "CHORE=" + std::string(c.chore) + " CHORE_MARK=" + testing::quoted(mark) + " ");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.reason);
    if (*c.said) {
      EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("host-sim: waiting"), std::string::npos) << r.out;
    }
    EXPECT_EQ(slurp(mark), c.mark);
  }
  Outcome bad = run({"--quit-wait", "soon"}, "");
  EXPECT_EQ(bad.status, 2) << "a usage error";
  EXPECT_EQ(bad.err.rfind("host-sim: --quit-wait takes a number of seconds, not \"soon\"", 0), 0u) << bad.err;
}

// Served to the device page, a session whose steps have ended stays until a
// signal, which ends it as a quit would: work under way gets --quit-wait and
// is then cut; a second signal during that wait ends the host at once.
TEST_F(HostSim, AServedSessionEndsAtASignalAsAQuitWould) {
  fs::copy_file(CHORE_TWEAK, tweaks() / "ChoreTweak.so");
  spit(tweaks() / "ChoreTweak.plist", filter(kBundleId));
  const fs::path dir = temp_.path();
  spit(dir / "script.txt", "screen\n");
  const std::string mark = (dir / "mark").string(), out = (dir / "stdout").string(), err = (dir / "stderr").string();
  // Polls `out` until it holds `text` (bounded: 60 s) or the host has ended.
  auto waitForLine = [&](pid_t pid, const std::string& text) {
    // 3000 rounds with a pause of 20 ms make the 60 s. A host that has ended is reaped here, so
    // the wait stops early and does not run to its bound.
    for (int i = 0; i < 3000; ++i) {
      if (slurp(out).find(text) != std::string::npos) return true;
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      ::usleep(20000);
    }
    return false;
  };
  for (bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "a second signal" : "one signal");
    fs::remove_all(root());
    for (const std::string& file : {mark, out, err}) fs::remove(file);  // nothing of the run before
    // With two signals the bound is 120 s, twice as long as the test waits for the end, so a host
    // that ignored the second signal and sat out its wait would be noticed. With one signal 0.2 s
    // keeps the cut quick.
    const std::vector<std::string> args = {HOST_SIM, "--device-root", root().string(), "--tweaks", tweaks().string(),
                                           "--catalog", (dir / "catalog.plist").string(), "--quit-wait",
                                           twice ? "120" : "0.2", "--script", (dir / "script.txt").string(),
                                           "--serve", "0"};
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("CHORE", "never", 1);
      ::setenv("CHORE_MARK", mark.c_str(), 1);
      // Output goes to files so that the parent can look for a line again and again while the host
      // is still running.
      if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
          !std::freopen(err.c_str(), "w", stderr))
        ::_exit(127);
      // execv wants a list of pointers closed by a null. The pointers refer to the strings in
      // args, which must stay alive until the call.
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(HOST_SIM, argv.data());
      ::_exit(127);
    }
    // The signal is sent only after this line appears, when the steps are over; an earlier one
    // would test the end of a session still starting or running.
    const bool serving = waitForLine(pid, "the device page is served until Ctrl-C");
    if (!serving) ::kill(pid, SIGKILL);
    ASSERT_TRUE(serving) << slurp(out) << slurp(err);
    ::kill(pid, SIGTERM);
    if (twice) {
      // Makes sure the first signal has been acted on and the wait has begun; only then does the
      // second one count as a signal during the wait.
      const bool waiting = waitForLine(pid, "host-sim: waiting for the album save under way to end (at most 120 s)");
      if (!waiting) ::kill(pid, SIGKILL);
      ASSERT_TRUE(waiting) << slurp(out) << slurp(err);
      ::kill(pid, SIGINT);
    }
    int status = 0;
    bool ended = false;
    // Polls with a bound, because a plain waitpid would hang the whole test run if the host never
    // ended.
    for (int i = 0; i < 3000 && !ended; ++i) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) ::usleep(20000);
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "host-sim did not end within 60 s of the signal\n" << slurp(out) << slurp(err);
    }
    if (twice) {
      // The host must be reported as killed by SIGINT, not as having exited with a status. The
      // chore had no chance to write its mark, so the file must be missing.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << "\n" << slurp(err);
      EXPECT_FALSE(fs::exists(mark)) << "not cut: ended at once";
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      // Work that was cut makes the session a failure, just as it does after a quit step.
      EXPECT_EQ(WEXITSTATUS(status), 1) << slurp(err);
      EXPECT_NE(slurp(out).find("host-sim: waiting for the album save under way to end (at most 0.2 s)"),
                std::string::npos)
          << slurp(out);
      EXPECT_NE(slurp(err).find("host-sim: quit cut the album save under way after 0.2 s"), std::string::npos)
          << slurp(err);
      EXPECT_EQ(slurp(mark), "expired");
    }
  }
}

}  // namespace
}  // namespace host
