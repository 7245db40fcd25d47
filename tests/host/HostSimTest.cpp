// host-sim run as a person or a script runs it: a temporary device root, a
// folder of built tweaks, a catalog and a script; what it prints, its exit
// status, and what it left on the device.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostIdentity.h"
#include "ScratchHost.h"
#include "foundation/core/Plist.h"

namespace host {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string filter(const std::string& bundleId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>Filter</key><dict><key>Bundles</key><array><string>" +
         bundleId + "</string></array></dict></dict></plist>\n";
}

const char* kCatalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>videos</key><array>
<dict><key>id</key><string>clip1</string><key>title</key><string>Clip one</string>
<key>duration</key><real>75</real></dict>
</array></dict></plist>
)";

class HostSim : public ::testing::Test {
 protected:
  fs::path root() const { return fs::path(temp_.path()) / "device"; }
  fs::path tweaks() const { return fs::path(temp_.path()) / "tweaks"; }
  fs::path onDevice(const std::string& devicePath) const { return root().string() + devicePath; }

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

  Outcome run(const std::vector<std::string>& args, const std::string& input) {
    const fs::path dir = temp_.path();
    spit(dir / "stdin", input);
    std::string command = quoted(HOST_SIM);
    for (const auto& a : args) command += " " + quoted(a);
    command += " < " + quoted((dir / "stdin").string()) + " > " + quoted((dir / "stdout").string()) +
               " 2> " + quoted((dir / "stderr").string());
    Outcome r;
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir / "stdout");
    r.err = slurp(dir / "stderr");
    return r;
  }

  testing::TempFolder temp_;
};

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(HostSim, RunsAScriptPrintingTheScreensAndStopsAtQuit) {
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
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_TRUE(info->find("CFBundleIdentifier"));
  EXPECT_EQ(*info->find("CFBundleIdentifier")->asString(), kBundleId);
  EXPECT_EQ(*info->find("CFBundleExecutable")->asString(), kAppName);
  EXPECT_TRUE(fs::is_directory(onDevice(fdn::device::documentsDir())));
}

struct FailingCase {
  const char* script;
  std::string reason;  // the one line on stderr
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
       "wait-until, screen, snapshot, layout, album, sleep, quit)",
       0},
      {"tap-first\n", "host-sim: line 1: tap-first: no sheet or alert on screen", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome r = runScript(c.script);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.reason + "\n");
    EXPECT_EQ(count(r.out, "+----------------------------------------------------------+\n|"),
              c.screens)
        << r.out;
  }
}

TEST_F(HostSim, BadSetUpIsRefusedBeforeAnythingRuns) {
  spit(fs::path(temp_.path()) / "bad.plist", "<plist><dict><key>videos</key><string>x</string></dict></plist>");
  const std::string catalog = (fs::path(temp_.path()) / "bad.plist").string();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"--catalog", catalog},
       "host-sim: catalog " + catalog + ": \"videos\" must be an array, not a string"},
      {{"--tweaks", (fs::path(temp_.path()) / "none").string()},
       "host-sim: tweaks folder " + (fs::path(temp_.path()) / "none").string() + " does not exist"},
      {{"--script", "/nonexistent/script.txt"}, "host-sim: script: cannot open"},
      {{"--verbose"}, "host-sim: unknown argument \"--verbose\"; usage: host-sim"},
      {{"--catalog"}, "host-sim: --catalog needs a value"},
      {{"--photos", "yes"},
       "host-sim: --photos takes granted, limited, denied or restricted, not \"yes\""},
      {{"--list-videos"}, "host-sim: --list-videos needs --catalog"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--device-root", root().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args, "screen\n");
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(r.out.find("+---"), std::string::npos) << r.out;
  }
}

TEST_F(HostSim, TheAlbumStepShowsWhatIsSavedAndWaitingWantsANewVideo) {
  spit(onDevice(fdn::device::photoAlbumDir() + "/IMG_0001.MP4"), "video");
  spit(onDevice(fdn::device::photoAlbumDir() + "/.IMG_incoming.X1"), "half a video");
  Outcome r = runScript("album\nwait-until album 0.1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nalbum: IMG_0001.MP4 (5 bytes, no media the album can read)\n"), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "album:"), 1u) << "the save still being copied is left out\n" << r.out;
  EXPECT_EQ(r.err, "host-sim: line 2: wait-until album: still not so after 0.1 s\n");
}

// The width and height a PNG file's header gives, or 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {word(16), word(20)};
}

TEST_F(HostSim, PicturesOfTheScreenAtTheStepAndAfterEachScreenStep) {
  const fs::path shots = fs::path(temp_.path()) / "shots";
  const fs::path one = fs::path(temp_.path()) / "home screen.png";
  Outcome r = run({"--device-root", root().string(), "--tweaks", tweaks().string(), "--catalog",
                   (fs::path(temp_.path()) / "catalog.plist").string(), "--snapshots", shots.string(),
                   "--script", "-"},
                  "snapshot \"" + one.string() + "\"\nscreen\nopen clip1\nscreen\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pngSize(slurp(one)), std::make_pair(780u, 1688u));
  EXPECT_EQ(pngSize(slurp(shots / "screen-01.png")), std::make_pair(780u, 1688u));
  EXPECT_EQ(pngSize(slurp(shots / "screen-02.png")), std::make_pair(780u, 1688u));
  EXPECT_FALSE(fs::exists(shots / "screen-03.png"));
  // Home and watch screen: two different pictures.
  EXPECT_NE(slurp(shots / "screen-01.png"), slurp(shots / "screen-02.png"));

  // A picture that cannot be written fails its step, names the file, and leaves nothing.
  const fs::path nowhere = fs::path(temp_.path()) / "no-such-folder" / "x.png";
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

  Outcome ok = run({"--device-root", root().string(), "--tweaks", tweaks().string()}, "screen\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(HostSim, InstallsTheBuiltTweaksAndLoadsThoseWhoseFilterNamesTheHost) {
  fs::copy_file(PRESS_TWEAK, tweaks() / "PressTweak.so");
  spit(tweaks() / "PressTweak.plist", filter(kBundleId));
  fs::copy_file(ELSEWHERE_TWEAK, tweaks() / "Elsewhere.so");
  spit(tweaks() / "Elsewhere.plist", filter("com.example.elsewhere"));
  spit(tweaks() / "Vantor.bundle" / "en.lproj" / "Localizable.strings", "\"VIDEO\" = \"Video\";\n");
  spit(tweaks() / "notes.txt", "not a tweak");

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
  for (const char* f : {"PressTweak.so", "PressTweak.plist", "Elsewhere.so", "Elsewhere.plist"})
    EXPECT_TRUE(fs::is_regular_file(onDevice(libraries + "/" + f))) << f;
  EXPECT_FALSE(fs::exists(onDevice(libraries + "/notes.txt")));
  EXPECT_EQ(slurp(onDevice(fdn::device::applicationSupportDir() +
                           "/Vantor.bundle/en.lproj/Localizable.strings")),
            "\"VIDEO\" = \"Video\";\n");
}

}  // namespace
}  // namespace host
