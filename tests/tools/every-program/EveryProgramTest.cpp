// Every program in the build's bin folder answers as the tools people know
// do: --help with its usage and --version with its name and version, both with
// exit status 0 and without doing its work, and an option it does not know
// with exit status 2 and a message naming it. The programs are those in the
// folder when the test runs, so a new one is held to this the day it is added.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> programsInTheBinFolder() {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(PROGRAM_DIR, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    struct stat st {};
    // A test program of the same name among the tests' own is one an older
    // build left here, before the test programs had a folder of their own.
    const bool testProgram = fs::exists(fs::path(TEST_PROGRAM_DIR) / it->path().filename());
    if (!testProgram && ::stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR))
      names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A program that does its work instead of answering takes longer than this.
constexpr int kAnswerSeconds = 30;

test_process::CommandRun answer(const std::string& name, const std::string& argument, const char* streams) {
  return test_process::runCommand("timeout " + std::to_string(kAnswerSeconds) + " " +
                                  test_process::quoted(std::string(PROGRAM_DIR) + "/" + name) + " " +
                                  test_process::quoted(argument) + " " + streams);
}

struct Question {
  const char* name;
  const char* argument;
  const char* streams;  // which of its outputs are read
  int exitCode;
  const char* startsWith;  // what the answer opens with, after "NAME" where %s is
};

void PrintTo(const Question& q, std::ostream* os) { *os << q.name; }

class EveryProgram : public ::testing::TestWithParam<Question> {};

TEST_P(EveryProgram, Answers) {
  const Question& q = GetParam();
  const std::vector<std::string> programs = programsInTheBinFolder();
  for (const char* builtWithThisTest : {"defaults", "fetchling-download", "media-server"})
    ASSERT_NE(std::find(programs.begin(), programs.end(), builtWithThisTest), programs.end())
        << builtWithThisTest << " is not in " << PROGRAM_DIR;
  for (const std::string& program : programs) {
    SCOPED_TRACE(program + " " + q.argument);
    test_process::CommandRun run = answer(program, q.argument, q.streams);
    EXPECT_EQ(run.exitCode, q.exitCode) << run.output;
    std::string opening = q.startsWith;
    opening.replace(opening.find("%s"), 2, program);
    EXPECT_EQ(run.output.rfind(opening, 0), 0u) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, EveryProgram,
    ::testing::Values(Question{"Help", "--help", "2>/dev/null", 0, "usage: %s"},
                      Question{"Version", "--version", "2>/dev/null", 0, "%s 1."},
                      // The message first, then the usage, on standard error.
                      Question{"UnknownOption", "--no-such-option", "2>&1 >/dev/null", 2, "%s: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
