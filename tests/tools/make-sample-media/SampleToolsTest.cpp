// make-sample-media and media-server as a person runs them: help, version,
// usage errors, a file where a folder belongs, and earlier files kept whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using tool_test::Launch;
using tool_test::ToolRun;

// Runs two command-line programs through one table of cases, each with its arguments, exit code
// and the start of what it prints. The single test body swaps OUT and FILE for paths in a scratch
// folder, runs the program with little more than a PATH, and picks stdout or stderr by the
// expected exit code. It then checks the disk: no case may create OUT, and the file written
// beforehand must keep its contents. A new case therefore needs only a row, as long as it is one
// that makes nothing.
struct Case {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // OUT: a scratch folder that does not exist yet; FILE: a file
  int exitCode;
  const char* printed;  // start of stdout (exit 0) or stderr
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SampleTools : public ::testing::TestWithParam<Case> {
 protected:
  tool_test::Scratch scratch_;
};

TEST_P(SampleTools, AnswerAsTheToolsPeopleKnow) {
  const Case& c = GetParam();
  const std::string outputs = scratch_.folder("outputs");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program starts.
  std::ofstream(scratch_ / "file") << "mine";
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a == "OUT" ? scratch_ / "out" : a == "FILE" ? scratch_ / "file" : a);
  ToolRun r = tool_test::run(Launch{c.program, args, scratch_.path(), {"PATH=/usr/bin:/bin"}, std::nullopt, outputs, std::nullopt});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  const std::string& shown = c.exitCode == 0 ? r.out : r.err;
  // Only the start is compared, so a version row ending in "1." leaves the rest of the number
  // free.
  EXPECT_EQ(shown.rfind(c.printed, 0), 0u) << shown;
  if (c.exitCode != 0) {
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(scratch_ / "out")) << "a refused or answered command makes nothing";
  // A program that took the option for a folder name could have made a folder called this.
  EXPECT_FALSE(fs::exists(scratch_ / "--help"));
  std::ifstream kept(scratch_ / "file");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

// MakerShortHelp also passes OUT, so help must win over the work asked for. The two port cases
// name a file where a folder belongs, yet expect 2 and not 1: the port is judged before the
// folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleTools,
    ::testing::Values(
        Case{"MakerHelp", MAKE_SAMPLE_MEDIA, {"--help"}, 0, "usage: make-sample-media DIR"},
        Case{"MakerShortHelp", MAKE_SAMPLE_MEDIA, {"-h", "OUT"}, 0, "usage: make-sample-media DIR"},
        Case{"MakerVersion", MAKE_SAMPLE_MEDIA, {"--version"}, 0, "make-sample-media 1."},
        Case{"MakerNoFolder", MAKE_SAMPLE_MEDIA, {}, 2, "make-sample-media: no folder given\nusage:"},
        Case{"MakerUnknownOption", MAKE_SAMPLE_MEDIA, {"--fast", "OUT"}, 2, "make-sample-media: unknown option --fast"},
        Case{"MakerTwoFolders", MAKE_SAMPLE_MEDIA, {"OUT", "OUT"}, 2, "make-sample-media: more than one folder"},
        Case{"MakerFileForAFolder", MAKE_SAMPLE_MEDIA, {"FILE"}, 1, "make-sample-media: cannot make the folder"},
        Case{"ServerHelp", MEDIA_SERVER, {"--help"}, 0, "usage: media-server DIR"},
        Case{"ServerVersion", MEDIA_SERVER, {"--version"}, 0, "media-server 1."},
        Case{"ServerNoFolder", MEDIA_SERVER, {}, 2, "media-server: no folder given\nusage:"},
        Case{"ServerBadPort", MEDIA_SERVER, {"FILE", "--port", "http"}, 2, "media-server: --port takes a number"},
        Case{"ServerPortWithoutNumber", MEDIA_SERVER, {"FILE", "--port"}, 2, "media-server: --port needs a number"},
        Case{"ServerUnknownOption", MEDIA_SERVER, {"--tls", "FILE"}, 2, "media-server: unexpected argument: --tls"},
        Case{"ServerFileForAFolder", MEDIA_SERVER, {"FILE"}, 1, "media-server: not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
