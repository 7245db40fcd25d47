// Files that a person or another program wrote, read by host-sim at start:
// the preferences a tweak reads, a tweak's filter, the catalog. Each one in
// the shapes that used to stall or crash the host (nested past any sane depth,
// in either form; a long binary array; a FIFO) ends with a clear message or
// the right values, and where the file is the device's own the host starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostIdentity.h"
#include "PlistShapes.h"
#include "ScratchHost.h"
#include "SimRun.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using test_plists::BinaryPlist;

using testing::Outcome;
using testing::slurp;
using testing::spit;

enum class Reader { Preferences, Filter, Catalog };
enum class Shape { DeepBinary, DeepXml, LongBinary, Fifo };

constexpr std::uint32_t kLong = 100000;

// {"Filter": {"Bundles": [kLong - 1 other ids..., the host's id]}}
std::string longFilter() {
  BinaryPlist b;
  std::vector<BinaryPlist::Ref> ids;
  for (std::uint32_t i = 0; i + 1 < kLong; ++i) ids.push_back(b.string("com.example.other" + std::to_string(i)));
  ids.push_back(b.string(kBundleId));
  auto bundles = b.dictionary({{b.string("Bundles"), b.array(ids)}});
  return b.bytes(b.dictionary({{b.string("Filter"), bundles}}));
}

// {"videos": [{id: "v0", title: "Video 0", duration: 1, audio: [], video: []}, ...]}
std::string longCatalog() {
  BinaryPlist b;
  auto id = b.string("id"), title = b.string("title"), duration = b.string("duration");
  auto audio = b.string("audio"), video = b.string("video");
  auto one = b.integer(1), none = b.array({});
  std::vector<BinaryPlist::Ref> videos;
  for (std::uint32_t i = 0; i < kLong; ++i) {
    const std::string n = std::to_string(i);
    videos.push_back(b.dictionary(
        {{id, b.string("v" + n)}, {title, b.string("Video " + n)}, {duration, one}, {audio, none}, {video, none}}));
  }
  return b.bytes(b.dictionary({{b.string("videos"), b.array(videos)}}));
}

std::string bytesOf(Reader reader, Shape shape) {
  switch (shape) {
    case Shape::DeepBinary: return test_plists::deepBinaryArray(100000);
    case Shape::DeepXml: return test_plists::deepXmlArray(1000000);
    case Shape::Fifo: return {};
    case Shape::LongBinary:
      switch (reader) {
        case Reader::Preferences: return test_plists::countingBinaryArray("Numbers", kLong);
        case Reader::Filter: return longFilter();
        case Reader::Catalog: return longCatalog();
      }
  }
  return {};
}

// Where the files under test lie on this run's device.
struct Places {
  std::string prefs, filter, catalog;
};

struct Case {
  const char* name;
  Reader reader;
  Shape shape;
  int status;                                // host-sim's exit status
  std::string (*expected)(const Places& at);  // a line it prints, on stdout or stderr
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OutsideFiles : public ::testing::Test {
 protected:
  fs::path root() const { return fs::path(temp_.path()) / "device"; }
  fs::path onDevice(const std::string& devicePath) const { return root().string() + devicePath; }
  fs::path catalog() const { return fs::path(temp_.path()) / "catalog.plist"; }
  fs::path prefs() const { return onDevice(fdn::device::preferencesFile(kBundleId)); }
  fs::path filter() const { return onDevice(fdn::device::tweaksDir() + "/PressTweak.plist"); }

  fs::path placeFor(Reader reader) const {
    switch (reader) {
      case Reader::Preferences: return prefs();
      case Reader::Filter: return filter();
      case Reader::Catalog: return catalog();
    }
    return {};
  }

  // The tweaks already on the device: PressTweak with the filter under test (or
  // one that matches), PrefsTweak reading the preferences.
  void setUpDevice() {
    const fs::path tweaks = onDevice(fdn::device::tweaksDir());
    fs::create_directories(tweaks);
    fs::copy_file(PRESS_TWEAK, tweaks / "PressTweak.so");
    fs::copy_file(PREFS_TWEAK, tweaks / "PrefsTweak.so");
    const std::string matching = "<plist><dict><key>Filter</key><dict><key>Bundles</key><array><string>" +
                                 std::string(kBundleId) + "</string></array></dict></dict></plist>";
    spit(tweaks / "PrefsTweak.plist", matching);
    spit(filter(), matching);
    spit(catalog(),
         "<plist><dict><key>videos</key><array><dict><key>id</key><string>clip1</string>"
         "<key>title</key><string>Clip one</string><key>duration</key><real>75</real></dict>"
         "</array></dict></plist>");
  }

  // The device as above, with the file `reader` reads in the given shape.
  void setUp(Reader reader, Shape shape) {
    setUpDevice();
    const fs::path place = placeFor(reader);
    fs::create_directories(place.parent_path());
    fs::remove(place);
    if (shape == Shape::Fifo) {
      ASSERT_EQ(::mkfifo(place.c_str(), 0644), 0);
    } else {
      spit(place, bytesOf(reader, shape));
    }
  }

  // Runs a session; `built` is the folder of built tweaks to install (none by default).
  Outcome run(const std::string& script, fs::path built = {}) {
    if (built.empty()) built = fs::path(temp_.path()) / "none";
    fs::create_directories(built);
    return testing::runHostSim({"--device-root", root().string(), "--tweaks", built.string(), "--catalog",
                                catalog().string(), "--script", "-"},
                               script, temp_.path());
  }

  testing::TempFolder temp_;
};

// One case a host process: under a sanitizer the long shapes take a while each.
class OutsideFileCase : public OutsideFiles, public ::testing::WithParamInterface<Case> {};

TEST_P(OutsideFileCase, EndsWithAClearMessageOrTheRightValues) {
  const Case& c = GetParam();
  setUp(c.reader, c.shape);
  const std::string expected = c.expected({prefs().string(), filter().string(), catalog().string()});
  const std::string before = c.shape == Shape::Fifo ? "" : slurp(placeFor(c.reader));
  Outcome r = run(c.reader == Reader::Catalog ? "open v99999\nscreen\n" : "screen\n");
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string& where = r.status == 1 || c.reader == Reader::Preferences ? r.err : r.out;
  EXPECT_NE(where.find(expected), std::string::npos) << "stdout:\n" << r.out << "stderr:\n" << r.err;
  if (c.status == 0) {
    EXPECT_NE(r.out.find("substrate: loaded PrefsTweak.so"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+----"), std::string::npos) << "the host shows its screen\n" << r.out;
  } else {
    EXPECT_EQ(r.err, expected + "\n") << "one line naming the cause";
  }
  // What was read is left as it was.
  if (c.shape == Shape::Fifo) {
    EXPECT_TRUE(fs::is_fifo(placeFor(c.reader)));
  } else {
    EXPECT_EQ(slurp(placeFor(c.reader)), before);
  }
}

const std::string kTooDeep = "nesting deeper than 512 levels";
const std::string kKeptAsItIs = "; reading it as empty and leaving it as it is";

std::string deepPrefs(const Places&) {
  return "NSUserDefaults: " + fdn::device::preferencesFile(kBundleId) + ": " + kTooDeep + kKeptAsItIs;
}
std::string deepFilter(const Places&) {
  return "substrate: skipped PressTweak.so: invalid filter PressTweak.plist: not a valid property list "
         "(filter: " + kTooDeep + ")";
}
std::string deepCatalog(const Places& at) { return "host-sim: catalog " + at.catalog + ": " + kTooDeep; }

INSTANTIATE_TEST_SUITE_P(
    Shapes, OutsideFileCase,
    ::testing::Values(
        Case{"DeepBinaryPreferences", Reader::Preferences, Shape::DeepBinary, 0, deepPrefs},
        Case{"DeepXmlPreferences", Reader::Preferences, Shape::DeepXml, 0, deepPrefs},
        Case{"LongBinaryPreferences", Reader::Preferences, Shape::LongBinary, 0,
             [](const Places&) { return std::string("PrefsTweak: 100000 numbers, counting from 0"); }},
        Case{"PreferencesThatAreAFifo", Reader::Preferences, Shape::Fifo, 0,
             [](const Places& at) {
               return "NSUserDefaults: cannot read '" + at.prefs + "': not a regular file" + kKeptAsItIs;
             }},
        Case{"DeepBinaryFilter", Reader::Filter, Shape::DeepBinary, 0, deepFilter},
        Case{"DeepXmlFilter", Reader::Filter, Shape::DeepXml, 0, deepFilter},
        Case{"LongBinaryFilter", Reader::Filter, Shape::LongBinary, 0,
             [](const Places&) { return "substrate: loaded PressTweak.so: Bundles " + std::string(kBundleId); }},
        Case{"FilterThatIsAFifo", Reader::Filter, Shape::Fifo, 0,
             [](const Places& at) {
               return "substrate: skipped PressTweak.so: unreadable filter PressTweak.plist: cannot read '" +
                      at.filter + "': not a regular file";
             }},
        Case{"DeepBinaryCatalog", Reader::Catalog, Shape::DeepBinary, 1, deepCatalog},
        Case{"DeepXmlCatalog", Reader::Catalog, Shape::DeepXml, 1, deepCatalog},
        Case{"LongBinaryCatalog", Reader::Catalog, Shape::LongBinary, 0,
             [](const Places&) { return std::string("| > Video 99999 "); }},
        Case{"CatalogThatIsAFifo", Reader::Catalog, Shape::Fifo, 1,
             [](const Places& at) {
               return "host-sim: catalog: cannot read '" + at.catalog + "': not a regular file";
             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutsideFiles, AFifoAmongTheBuiltTweaksIsSkippedByName) {
  setUpDevice();
  const fs::path built = fs::path(temp_.path()) / "built";
  fs::create_directories(built);
  fs::copy_file(PRESS_TWEAK, built / "Other.so");
  ASSERT_EQ(::mkfifo((built / "Other.plist").c_str(), 0644), 0);
  Outcome r = run("screen\n", built);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("host-sim: tweaks from " + built.string() + ": Other.so\n"
                       "host-sim: skipped Other.plist from " + built.string() + ": not a regular file\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("substrate: skipped Other.so: no filter, not loaded\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("+----"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace host
