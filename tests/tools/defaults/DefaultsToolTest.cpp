// The defaults tool end to end: the built program run on a temporary device root.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PlistShapes.h"
#include "TempDir.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Plist.h"

namespace {

// What one run of the tool left behind. exitCode stays -1 when the fork fails or a signal ends the
// tool, so a crash cannot pass for an ordinary failure.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

/// Runs the tool with args and `env` ("NAME=value", or "NAME" to unset) applied to the environment;
/// stdout and stderr go through files so that no pipe can fill up.
ToolRun runToolWith(const TempDir& scratch, const std::vector<std::string>& env,
                    const std::vector<std::string>& args) {
  std::string outPath = scratch.file("stdout"), errPath = scratch.file("stderr");
  std::vector<char*> argv;
  std::string program = DEFAULTS_TOOL;
  argv.push_back(program.data());
  // exec wants writable char pointers and `args` is const; the copy must live until the exec
  // because argv points into it.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // This runs in the child, so the test process keeps its own environment. putenv() stores the
    // pointer itself, not a copy, and `env` lives until execv() replaces the process.
    for (const std::string& e : env) {
      if (e.find('=') == std::string::npos) unsetenv(e.c_str());  // a bare name: unset
      else putenv(const_cast<char*>(e.c_str()));
    }
    // execv() passes on the environment just changed. If it fails, _exit() leaves without running
    // the exit handlers or flushing the stdio buffers inherited from the test process.
    execv(argv[0], argv.data());
    _exit(127);
  }
  ToolRun r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = readBytes(outPath);
  r.err = readBytes(errPath);
  return r;
}

ToolRun runTool(const TempDir& scratch, const std::vector<std::string>& args) {
  return runToolWith(scratch, {}, args);
}

// Gives each test a device root with its layout made, and a second folder for the tool's output,
// so that these files never land in the root under test. The tool learns the root from
// --device-root; checks in this process use fdn::setDeviceRoot(), which is global state and is
// therefore put back to "/" after each test.
class DefaultsTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fdn::device::createLayout(root_.path())); }
  void TearDown() override { fdn::setDeviceRoot("/"); }

  ToolRun defaults(std::vector<std::string> args) {
    args.insert(args.begin(), {"--device-root", root_.path()});
    return runTool(scratch_, args);
  }

  std::string prefsPath(const std::string& bundleId) {
    // Set on each call, since the root is global and a test may have pointed it elsewhere.
    fdn::setDeviceRoot(root_.path());
    return fdn::toHost(fdn::device::preferencesFile(bundleId));
  }

  // Reads the stored file directly, so that writes are checked without relying on the tool's read.
  // An unreadable file fails the test but yields an empty dictionary, so the test can go on.
  fdn::Dictionary prefs(const std::string& bundleId) {
    fdn::Result<fdn::Dictionary> d = fdn::readDictionaryFile(prefsPath(bundleId));
    EXPECT_TRUE(d) << d.error().message;
    return d ? *d : fdn::Dictionary{};
  }

  TempDir root_;
  TempDir scratch_;
};

struct WriteCase {
  std::vector<std::string> typeAndValue;
  fdn::Value stored;
  const char* printed;
};

// All cases write the same key, so each one after the first also replaces a value, sometimes of
// another type. A boolean prints as 1 or 0 whatever word set it.
TEST_F(DefaultsTool, WriteStoresTypedValuesThatReadPrints) {
  const WriteCase cases[] = {
      {{"-bool", "YES"}, fdn::Value(true), "1\n"},
      {{"-bool", "no"}, fdn::Value(false), "0\n"},
      {{"-bool", "true"}, fdn::Value(true), "1\n"},
      {{"-bool", "0"}, fdn::Value(false), "0\n"},
      {{"-int", "-42"}, fdn::Value(-42), "-42\n"},
      {{"-int", "9223372036854775807"}, fdn::Value(INT64_MAX), "9223372036854775807\n"},
      {{"-float", "2.5"}, fdn::Value(2.5), "2.5\n"},
      {{"-string", "two words"}, fdn::Value("two words"), "two words\n"},
      {{"plain"}, fdn::Value("plain"), "plain\n"},
  };
  for (const WriteCase& c : cases) {
    std::vector<std::string> args = {"write", "com.example.app", "key"};
    args.insert(args.end(), c.typeAndValue.begin(), c.typeAndValue.end());
    ToolRun w = defaults(args);
    ASSERT_EQ(w.exitCode, 0) << w.err;
    EXPECT_EQ(w.out, "");
    // Stops here when the key is missing, since the next line dereferences the pointer.
    ASSERT_NE(prefs("com.example.app").find("key"), nullptr);
    EXPECT_EQ(*prefs("com.example.app").find("key"), c.stored) << c.typeAndValue[0];
    ToolRun r = defaults({"read", "com.example.app", "key"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.printed);
  }
  EXPECT_TRUE(fdn::looksLikeBinaryPlist(readBytes(prefsPath("com.example.app"))));
}

// The fourth write changes the first key: its new value 0 must show in the old place, before the
// two keys written later. The string value holds quotes, which read prints escaped and within
// quotes of its own.
TEST_F(DefaultsTool, WritesKeepOtherKeysAndTheirOrder) {
  ASSERT_EQ(defaults({"write", "com.example.app", "Enabledvtr", "-bool", "YES"}).exitCode, 0);
  ASSERT_EQ(defaults({"write", "com.example.app", "kEnableFocusMode", "-bool", "NO"}).exitCode, 0);
  ASSERT_EQ(defaults({"write", "com.example.app", "name", "-string", "a \"b\""}).exitCode, 0);
  ASSERT_EQ(defaults({"write", "com.example.app", "Enabledvtr", "-bool", "NO"}).exitCode, 0);
  ToolRun r = defaults({"read", "com.example.app"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{\n    Enabledvtr = 0;\n    kEnableFocusMode = 0;\n    name = \"a \\\"b\\\"\";\n}\n");
}

// Deleting a key leaves its neighbour; deleting it a second time is a failure of the command, exit
// code 1, not a usage error. Without a key the whole domain goes, and its file with it.
TEST_F(DefaultsTool, DeleteRemovesAKeyOrTheWholeDomain) {
  ASSERT_EQ(defaults({"write", "com.example.app", "a", "-int", "1"}).exitCode, 0);
  ASSERT_EQ(defaults({"write", "com.example.app", "b", "-int", "2"}).exitCode, 0);
  ToolRun d = defaults({"delete", "com.example.app", "a"});
  ASSERT_EQ(d.exitCode, 0) << d.err;
  EXPECT_EQ(prefs("com.example.app").find("a"), nullptr);
  EXPECT_NE(prefs("com.example.app").find("b"), nullptr);
  ToolRun again = defaults({"delete", "com.example.app", "a"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("have no key 'a'"), std::string::npos) << again.err;
  ASSERT_EQ(defaults({"delete", "com.example.app"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(prefsPath("com.example.app")));
}

// `bare` never gets the layout that SetUp() gives root_, so the tool has to make the folders
// itself. runTool() is called directly because defaults() would add root_ as the device root.
TEST_F(DefaultsTool, WriteOnAFreshRootCreatesThePreferencesFolder) {
  TempDir bare;
  ToolRun w = runTool(scratch_, {"--device-root", bare.path(), "write", "com.example.app", "k", "-int", "3"});
  ASSERT_EQ(w.exitCode, 0) << w.err;
  fdn::setDeviceRoot(bare.path());
  EXPECT_TRUE(fdn::readDictionaryFile(fdn::toHost(fdn::device::preferencesFile("com.example.app"))));
}

struct BadCase {
  std::vector<std::string> args;
  const char* message;
  int status;  // 2: a usage error (the usage follows), 1: the command failed
};

// The two seeded keys serve the cases near the end of the table, where -array-add meets a string
// and -dict-add an integer. The file is compared byte for byte after all cases, so a failing
// command that leaves it changed in any way is caught.
TEST_F(DefaultsTool, BadCommandsFailWithAMessageAndChangeNothing) {
  ASSERT_EQ(defaults({"write", "com.example.app", "kept", "-int", "7"}).exitCode, 0);
  ASSERT_EQ(defaults({"write", "com.example.app", "text", "words"}).exitCode, 0);
  std::string before = readBytes(prefsPath("com.example.app"));
  // The first part of the table breaks the command line and expects 2; from the read of 'absent'
  // on, the commands are well formed but cannot be carried out and expect 1. 99999999999999999999
  // is above INT64_MAX, 9223372036854775807, and February 30 has the right form but is no day, so
  // both must be refused rather than wrapped or rolled over.
  const BadCase cases[] = {
      {{}, "missing command", 2},
      {{"frobnicate", "com.example.app"}, "unknown command 'frobnicate'", 2},
      {{"rename", "com.example.app", "a", "b"}, "rename is not supported", 2},
      {{"-currentHost", "read", "com.example.app"}, "-currentHost is not supported", 2},
      {{"read", "-g"}, "-g is not supported", 2},
      {{"read"}, "missing bundle id", 2},
      {{"read", "../escape"}, "invalid bundle id '../escape'", 2},
      {{"read", "com.example.app", "a", "b"}, "too many arguments", 2},
      {{"read-type", "com.example.app"}, "read-type needs a key", 2},
      {{"write", "com.example.app", "k"}, "write needs a key and a value", 2},
      {{"write", "com.example.app", "k", "-bool", "maybe"}, "-bool takes YES or NO, not 'maybe'", 2},
      {{"write", "com.example.app", "k", "-int", "12x"}, "-int takes a whole number", 2},
      {{"write", "com.example.app", "k", "-int", "99999999999999999999"}, "-int takes a whole number", 2},
      {{"write", "com.example.app", "k", "-float", "fast"}, "-float takes a number", 2},
      {{"write", "com.example.app", "k", "-date", "now"}, "-date takes", 2},
      {{"write", "com.example.app", "k", "-date", "2027-02-30 10:00:00 +0000"}, "-date takes", 2},
      {{"write", "com.example.app", "k", "-data", "0a0b"}, "-data is not supported", 2},
      {{"write", "com.example.app", "k", "-array", "-data", "0a"}, "-data is not supported", 2},
      {{"write", "com.example.app", "k", "-dict", "a"}, "the key 'a' has no value", 2},
      {{"write", "com.example.app", "k", "-struct", "x"}, "the value type -struct is not supported", 2},
      {{"write", "com.example.app", "", "-int", "1"}, "the key must not be empty", 2},
      {{"write", "com.example.app", "k", "-int", "1", "extra"}, "too many arguments", 2},
      {{"export", "com.example.app"}, "missing file", 2},
      {{"read", "com.example.app", "absent"}, "have no key 'absent'", 1},
      {{"read-type", "com.example.app", "absent"}, "have no key 'absent'", 1},
      {{"read", "com.other.app"}, "no preferences for com.other.app", 1},
      {{"delete", "com.other.app", "k"}, "no preferences for com.other.app", 1},
      {{"write", "com.example.app", "text", "-array-add", "x"}, "'text' of com.example.app is string, not an array", 1},
      {{"write", "com.example.app", "kept", "-dict-add", "a", "1"}, "is integer, not a dictionary", 1},
      {{"import", "com.example.app", "/nonexistent/prefs.plist"}, "/nonexistent/prefs.plist", 1},
  };
  for (const BadCase& c : cases) {
    ToolRun r = defaults(c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.message;
    EXPECT_EQ(r.err.rfind("defaults: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << " / " << r.err;
    // Checked both ways: the usage must follow a usage error and must be absent after a failed
    // command.
    EXPECT_EQ(r.err.find("usage: defaults") != std::string::npos, c.status == 2) << r.err;
  }
  EXPECT_EQ(readBytes(prefsPath("com.example.app")), before);
}

// The steps build on one another through the same key, so their order matters: -array-add appends
// 1.5 to the array of the first step, -dict replaces that array, and -dict-add changes y in its
// place and puts z at the end.
TEST_F(DefaultsTool, CollectionsAndDatesAreWrittenAndExtended) {
  struct Step {
    std::vector<std::string> write;  // after "write com.example.app key"
    const char* printed;             // what read prints for the key afterwards
  } steps[] = {
      {{"-array", "a", "-int", "2", "-bool", "NO"}, "(\n    a,\n    2,\n    0\n)\n"},
      {{"-array-add", "-float", "1.5"}, "(\n    a,\n    2,\n    0,\n    1.5\n)\n"},
      {{"-dict", "x", "1", "y", "-int", "2"}, "{\n    x = 1;\n    y = 2;\n}\n"},
      {{"-dict-add", "y", "-int", "3", "z", "new"}, "{\n    x = 1;\n    y = 3;\n    z = new;\n}\n"},
      {{"-date", "2027-01-01 09:30:05 +0100"}, "2027-01-01 08:30:05 +0000\n"},
      {{"-date", "2027-01-01T09:30:05Z"}, "2027-01-01 09:30:05 +0000\n"},
  };
  // Dates are printed in UTC: 09:30:05 +0100 becomes 08:30:05 +0000, while the Z form stays at
  // 09:30:05.
  for (const Step& st : steps) {
    std::vector<std::string> args = {"write", "com.example.app", "key"};
    args.insert(args.end(), st.write.begin(), st.write.end());
    ToolRun w = defaults(args);
    ASSERT_EQ(w.exitCode, 0) << w.err;
    ToolRun r = defaults({"read", "com.example.app", "key"});
    EXPECT_EQ(r.out, st.printed) << st.write[0];
  }
  // No earlier step wrote to fresh.app, so there is neither a file nor a list to append to.
  ASSERT_EQ(defaults({"write", "fresh.app", "list", "-array-add", "one"}).exitCode, 0);
  EXPECT_EQ(defaults({"read", "fresh.app", "list"}).out, "(\n    one\n)\n") << "-array-add makes a new array";
}

TEST_F(DefaultsTool, ReadTypeNamesEachType) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"-bool", "YES"}, "Type is boolean\n"}, {{"-int", "1"}, "Type is integer\n"},
      {{"-float", "1.5"}, "Type is float\n"},  {{"plain"}, "Type is string\n"},
      {{"-array", "a"}, "Type is array\n"},    {{"-dict", "a", "b"}, "Type is dictionary\n"},
      {{"-date", "2027-01-01T00:00:00Z"}, "Type is date\n"},
  };
  for (const auto& [value, printed] : cases) {
    std::vector<std::string> args = {"write", "com.example.app", "k"};
    args.insert(args.end(), value.begin(), value.end());
    ASSERT_EQ(defaults(args).exitCode, 0);
    ToolRun r = defaults({"read-type", "com.example.app", "k"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, printed);
  }
}

TEST_F(DefaultsTool, DomainsExportAndImport) {
  // Written in the order b, a, so that the listing shows it is sorted.
  ASSERT_EQ(defaults({"write", "com.b.app", "k", "-int", "1"}).exitCode, 0);
  ASSERT_EQ(defaults({"write", "com.a.app", "Enabledvtr", "-bool", "YES"}).exitCode, 0);
  EXPECT_EQ(defaults({"domains"}).out, "com.a.app, com.b.app\n");

  ToolRun exported = defaults({"export", "com.a.app", "-"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_TRUE(fdn::looksLikeXmlPlist(exported.out)) << exported.out;
  const std::string file = scratch_.file("a.plist");
  ASSERT_EQ(defaults({"export", "com.a.app", file}).exitCode, 0);
  EXPECT_EQ(readBytes(file), exported.out);

  ToolRun imported = defaults({"import", "com.c.app", file});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(defaults({"read", "com.c.app", "Enabledvtr"}).out, "1\n");
  EXPECT_EQ(defaults({"domains"}).out, "com.a.app, com.b.app, com.c.app\n");

  // A well-formed list whose root is an array, where preferences need a dictionary. The target
  // com.b.app already holds k = 1, which must survive the refusal.
  writeBytes(file, "<plist><array/></plist>");
  ToolRun bad = defaults({"import", "com.b.app", file});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(defaults({"read", "com.b.app", "k"}).out, "1\n") << "a failed import keeps the domain";
}

// No device root is given, so these must answer without one. --version alone starts with "defaults
// "; the others start with the usage text.
TEST_F(DefaultsTool, AnswersHelpAndVersion) {
  for (const char* flag : {"--help", "-h", "help", "--version"}) {
    ToolRun r = runTool(scratch_, {flag});
    EXPECT_EQ(r.exitCode, 0) << flag << r.err;
    EXPECT_EQ(r.out.rfind(std::string(flag) == "--version" ? "defaults " : "usage: defaults", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(DefaultsTool, WithoutADeviceRootWorksOnTheSharedDevice) {
  // The same device host-sim takes: the variable first, else the user's data directory.
  TempDir data;
  // Follows from XDG_DATA_HOME below. The test makes no folders under `data`, so the write has to
  // create them.
  const std::string shared = data.path() + "/host-sim/device";
  // The bare name unsets SIM_DEVICE_ROOT, as a value inherited from the test's environment would
  // win over the data directory.
  ToolRun w = runToolWith(scratch_, {"SIM_DEVICE_ROOT", "XDG_DATA_HOME=" + data.path()}, {"write", "com.example.app", "k", "-int", "5"});
  ASSERT_EQ(w.exitCode, 0) << w.err;
  fdn::setDeviceRoot(shared);
  EXPECT_TRUE(std::filesystem::exists(fdn::toHost(fdn::device::preferencesFile("com.example.app"))));
  // Now the variable names the device and XDG_DATA_HOME leads nowhere, so a 5 can only come from
  // the variable's root.
  ToolRun r = runToolWith(scratch_, {"SIM_DEVICE_ROOT=" + shared, "XDG_DATA_HOME=/nonexistent"},
                          {"read", "com.example.app", "k"});
  EXPECT_EQ(r.out, "5\n") << r.err;
}

// Three kinds of damage: bytes in no known format, a binary header with next to nothing after it,
// and a sound list whose root is an array. The file is compared after each command, because a
// write that started over with an empty dictionary would lose what was in it.
TEST_F(DefaultsTool, DamagedPreferencesAreReportedAndKept) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"garbage, not a plist", "not a property list"},
      {"bplist00\x01\x02", "damaged binary property list"},
      {*fdn::serializePlist(fdn::Value(fdn::Array{fdn::Value(1)}), fdn::PlistFormat::Binary),
       "root is array, expected a dictionary"},
  };
  std::string path = prefsPath("com.example.app");
  for (const Case& c : cases) {
    writeBytes(path, c.bytes);
    for (std::vector<std::string> args : {std::vector<std::string>{"read", "com.example.app"},
                                          {"write", "com.example.app", "k", "-bool", "YES"},
                                          {"delete", "com.example.app", "k"}}) {
      ToolRun r = defaults(args);
      EXPECT_EQ(r.exitCode, 1) << args[0];
      EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(readBytes(path), c.bytes) << args[0];
    }
  }
}

// Files from outside that used to crash the tool or keep it waiting.
TEST_F(DefaultsTool, DeepOrUnreadablePreferencesAreRefusedAndKept) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: a FIFO
    const char* message;
  } cases[] = {
      {"binary, 100000 deep", test_plists::deepBinaryArray(100000), "nesting deeper than 512 levels"},
      {"XML, 1000000 deep", test_plists::deepXmlArray(1000000), "nesting deeper than 512 levels"},
      {"a FIFO", "", "not a regular file"},
  };
  std::string path = prefsPath("com.example.app");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the file of the case before: mkfifo() fails when the path exists.
    std::remove(path.c_str());
    if (c.bytes.empty()) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      writeBytes(path, c.bytes);
    }
    for (std::vector<std::string> args : {std::vector<std::string>{"read", "com.example.app"},
                                          {"write", "com.example.app", "k", "-bool", "YES"}}) {
      ToolRun r = defaults(args);
      EXPECT_EQ(r.exitCode, 1) << args[0];
      // The whole of stderr is compared here, so the wording around the path counts: a FIFO is
      // refused at reading, a deep list for its content.
      std::string cause = c.bytes.empty() ? "cannot read '" + path + "': " : path + ": ";
      EXPECT_EQ(r.err, "defaults: " + cause + c.message + "\n") << args[0];
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // The FIFO is only looked at, never read: with no writer, opening it for reading would block
    // the test.
    if (c.bytes.empty()) {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
      EXPECT_EQ(readBytes(path), c.bytes);
    }
  }
}

// An explicit root must exist: unlike the preferences folder it is not created, and the command
// fails with 1. The option without its folder is a usage error, 2.
TEST_F(DefaultsTool, MissingDeviceRootIsAnError) {
  ToolRun r = runTool(scratch_, {"--device-root", root_.file("nowhere"), "read", "com.example.app"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("is not a folder"), std::string::npos) << r.err;
  ToolRun noDir = runTool(scratch_, {"--device-root"});
  EXPECT_EQ(noDir.exitCode, 2);
  EXPECT_NE(noDir.err.find("--device-root needs a folder"), std::string::npos) << noDir.err;
}

}  // namespace
