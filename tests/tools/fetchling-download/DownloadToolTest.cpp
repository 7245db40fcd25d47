// fetchling-download as a person runs it: its arguments (help, version, usage
// errors, a folder as output, an existing output), its signals, and a run as an
// ordinary user that writes nothing but its output.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>

#include "RefusedPort.h"
#include "TestFiles.h"
#include "ToolProcess.h"
#include "media_server/MediaServer.h"

namespace {

namespace fs = std::filesystem;
using tool_test::Launch;
using tool_test::ToolRun;

// The odd 17 bytes keep the size off any round block boundary: 3145728 + 17 = 3145745 bytes. It is
// also far above the 64 KiB limit that the file size test sets, so that run cannot finish.
constexpr std::size_t kFileSize = 3 * 1024 * 1024 + 17;

// Each test gets its own server and its own scratch folders, so a test may compare a folder's
// whole listing without seeing what another test left. Tests fill in arguments with fill(), wrap
// them with launch(), and then either run the tool to its end or start it and collect it later.
class DownloadTool : public ::testing::Test {
 protected:
  // The served file is written before the server starts on its folder. The output, temporary and
  // home folders are kept apart so that each can be checked by itself, and outputs_ lies outside
  // out_, whose listing has to match exactly. A failed assertion here keeps the test body from
  // running, so the tests use server_ without checking it.
  void SetUp() override {
    served_ = scratch_.folder("served");
    test_files::writeFile(served_ + "/clip.bin", bytes());
    media_server::ServerOptions options;
    options.root = served_;
    auto started = media_server::MediaServer::start(std::move(options));
    ASSERT_TRUE(started.server) << started.error;
    server_ = std::move(started.server);
    out_ = scratch_.folder("out");
    tmp_ = scratch_.folder("tmp");
    home_ = scratch_.folder("home");
    outputs_ = scratch_.folder("outputs");
  }

  // The pattern is built on the first call and shared by the tests of the process. The served file
  // and the expected content both come from here, so they cannot drift apart.
  static const std::string& bytes() {
    static const std::string b = test_files::patternBytes(kFileSize);
    return b;
  }

  // The tool with the scratch environment: HOME and TMPDIR of its own, no other variable.
  Launch launch(std::vector<std::string> args) const {
    // The tool's working folder is out_, which is why a case that gives just URL finds its file
    // there. The two empty optionals are the user to run as and the file size limit; a test that
    // needs a limit sets it on the returned Launch.
    return Launch{FETCHLING_DOWNLOAD, std::move(args), out_,
                  {"PATH=/usr/bin:/bin", "HOME=" + home_, "TMPDIR=" + tmp_}, std::nullopt, outputs_, std::nullopt};
  }

  // Arguments with URL, MISSING (a 404 address) and OUT (the output folder) filled in.
  std::vector<std::string> fill(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    // Each argument is copied, because the case table is const. URL and MISSING have to be the
    // whole argument, while OUT is replaced at its first place anywhere in it: "-oOUT/j.bin" finds
    // OUT at 2 and becomes "-o", the output folder and "/j.bin". A new case therefore cannot use
    // the letters OUT for anything else.
    for (std::string a : args) {
      if (a == "URL") a = server_->url("/clip.bin");
      if (a == "MISSING") a = server_->url("/nosuch.bin");
      if (auto at = a.find("OUT"); at != std::string::npos) a.replace(at, 3, out_);
      out.push_back(a);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the server goes before scratch_, whose folder it
  // serves. Keep scratch_ declared first.
  tool_test::Scratch scratch_;
  std::unique_ptr<media_server::MediaServer> server_;
  std::string served_, out_, tmp_, home_, outputs_;
};

// What a file in the output folder holds afterwards: the served bytes, or a text.
constexpr const char* kServed = "<served bytes>";

// One run of the tool and all that is expected of it. The exit code also picks the checks: 0 looks
// at stdout, 2 wants a usage line after the message, and 1 wants a message of one line.
struct ArgumentCase {
  const char* name;
  std::function<void(const std::string& out)> before;  // what the output folder holds first
  std::vector<std::string> args;
  int exitCode;
  const char* printed;  // the start of stdout (exit 0) or of stderr (otherwise); "" for none at all
  std::map<std::string, std::string> after;  // every file and folder of the output folder afterwards
};

// GoogleTest finds this by its signature and prints the case's name, where it would otherwise dump
// the bytes of the struct.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// For cases that start with an empty output folder. The test calls before without checking it, and
// an empty std::function would throw, so each case has to give a function.
void nothing(const std::string&) {}
// keep.txt shows afterwards that the folder was saved into, or left alone, and not replaced.
void videosFolder(const std::string& out) {
  fs::create_directories(out + "/Videos");
  test_files::writeFile(out + "/Videos/keep.txt", "mine");
}
void oldFile(const std::string& out) { test_files::writeFile(out + "/clip.bin", "old"); }
void folderNamedLikeTheAddress(const std::string& out) {
  fs::create_directories(out + "/clip.bin");
  test_files::writeFile(out + "/clip.bin/keep.txt", "mine");
}
void pipeAsOutput(const std::string& out) { ASSERT_EQ(::mkfifo((out + "/pipe").c_str(), 0644), 0); }
// The link's target is relative, so it is resolved from the folder the link is in, and it reads
// back as plain "clip.bin" whatever the scratch path is.
void linkToOldFile(const std::string& out) {
  oldFile(out);
  fs::create_symlink("clip.bin", out + "/link.bin");
}
// Folder d exists and d/new.bin does not, so the file is the one thing missing at the end of the
// link.
void linkToNothingYet(const std::string& out) {
  fs::create_directories(out + "/d");
  fs::create_symlink("d/new.bin", out + "/link.bin");
}
void linkToAFolder(const std::string& out) {
  fs::create_directories(out + "/d");
  fs::create_symlink("d", out + "/link.bin");
}

// WithParamInterface adds the parameter to the existing fixture, so the table cases share their
// setup with the TEST_F tests on DownloadTool.
class DownloadToolArguments : public DownloadTool, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(DownloadToolArguments, AnswerAsTheToolsPeopleKnow) {
  const ArgumentCase& c = GetParam();
  // SetUp has already made out_ by now; the tool must not start until the folder holds what the
  // case describes.
  c.before(out_);
  ToolRun r = tool_test::run(launch(fill(c.args)));
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  const std::string& shown = c.exitCode == 0 ? r.out : r.err;
  if (*c.printed) {
    // rfind with position 0 can match at index 0 and nowhere else, so this tests for a prefix.
    EXPECT_EQ(shown.rfind(c.printed, 0), 0u) << shown;
  }
  if (c.exitCode == 2) {
    // The newline in front means that the usage starts a line of its own after the message, not
    // that it opens the output.
    EXPECT_NE(r.err.find("\nusage: fetchling-download "), std::string::npos) << r.err;
  }
  if (c.exitCode == 1) {
    // The first newline has to be the last character, which makes it exactly one line. For an
    // empty text both sides wrap to npos and are equal, so a case with exit code 1 should also
    // name the start of its message in printed.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  // This looks for "-q" as an argument by itself; joined forms such as "-qo" are not picked up
  // here.
  if (std::find(c.args.begin(), c.args.end(), "-q") != c.args.end()) {
    EXPECT_EQ(r.err, "") << "-q prints nothing";
  }

  // The folder is turned into a map from relative path to a short description, in the same form as
  // the case's after.
  std::map<std::string, std::string> found;
  for (const std::string& entry : tool_test::everythingIn(out_)) {
    const std::string path = out_ + "/" + entry;
    // lstat describes a link itself; stat would follow it, and "-> clip.bin" could not be told
    // from the file it leads to.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // The type is settled before anything is read, because opening a pipe that has no writer would
    // block the test.
    std::string what = S_ISDIR(st.st_mode)    ? "<folder>"
                       : S_ISFIFO(st.st_mode) ? "<pipe>"
                       : S_ISLNK(st.st_mode)  ? "-> " + fs::read_symlink(path).string()
                                              : test_files::readFile(path);
    // The label stands in for the 3 MiB of content, so a mismatch prints a readable map.
    found[entry] = what == bytes() ? kServed : what;
  }
  // The maps must be equal, not merely overlap: a leftover part file or an unexpected folder fails
  // the case just as a missing file does.
  EXPECT_EQ(found, c.after);
  EXPECT_EQ(tool_test::everythingIn(tmp_), std::vector<std::string>{}) << "the temporary folder is left empty";
  EXPECT_EQ(tool_test::everythingIn(home_), std::vector<std::string>{});
}

// The name of each case becomes the last part of its test name, so it has to be unique and made of
// letters and digits. For example, OutputDir first makes OUT/d, passes it with --output-dir, and
// expects two entries afterwards: the folder "d" and "d/clip.bin" with the served bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadToolArguments,
    ::testing::Values(
        ArgumentCase{"Help", nothing, {"--help"}, 0, "usage: fetchling-download ", {}},
        ArgumentCase{"ShortHelp", nothing, {"-h"}, 0, "usage: fetchling-download ", {}},
        ArgumentCase{"Version", nothing, {"--version"}, 0, "fetchling-download 1.", {}},
        ArgumentCase{"NoUrl", nothing, {}, 2, "fetchling-download: no URL given\n", {}},
        ArgumentCase{"UnknownOption", nothing, {"--frobnicate", "URL"}, 2,
                     "fetchling-download: unknown option --frobnicate\n", {}},
        ArgumentCase{"ValueMissing", nothing, {"URL", "-o"}, 2, "fetchling-download: -o needs a value\n", {}},
        ArgumentCase{"BadConnections", nothing, {"--connections=0", "URL"}, 2,
                     "fetchling-download: --connections takes a number from 1 to 64", {}},
        ArgumentCase{"StandardOutput", nothing, {"URL", "-o", "-"}, 2, "fetchling-download: -o - (standard output)", {}},
        ArgumentCase{"TwoUrls", nothing, {"URL", "URL"}, 2, "fetchling-download: more than one URL", {}},
        ArgumentCase{"TwoNames", nothing, {"-O", "-o", "OUT/x", "URL"}, 2, "fetchling-download: -O and -o", {}},
        ArgumentCase{"TheAddressesNameHere", nothing, {"URL"}, 0, "", {{"clip.bin", kServed}}},
        ArgumentCase{"RemoteName", nothing, {"-O", "-q", "URL"}, 0, "", {{"clip.bin", kServed}}},
        ArgumentCase{"Quiet", nothing, {"-q", "URL", "-o", "OUT/q.bin"}, 0, "", {{"q.bin", kServed}}},
        ArgumentCase{"OutputDir", [](const std::string& out) { fs::create_directories(out + "/d"); },
                     {"--output-dir", "OUT/d", "-q", "URL"}, 0, "", {{"d", "<folder>"}, {"d/clip.bin", kServed}}},
        ArgumentCase{"AFolderAsOutputSavesIntoIt", videosFolder, {"-q", "URL", "-o", "OUT/Videos"}, 0, "",
                     {{"Videos", "<folder>"}, {"Videos/keep.txt", "mine"}, {"Videos/clip.bin", kServed}}},
        ArgumentCase{"AFolderAsOutputIsKeptWhenTheDownloadFails", videosFolder, {"MISSING", "-o", "OUT/Videos"}, 1,
                     "fetchling-download: the server answered", {{"Videos", "<folder>"}, {"Videos/keep.txt", "mine"}}},
        ArgumentCase{"ASlashNamesAFolderThatIsMadeWhenMissing", nothing, {"-q", "URL", "-o", "OUT/New/Sub/"}, 0, "",
                     {{"New", "<folder>"}, {"New/Sub", "<folder>"}, {"New/Sub/clip.bin", kServed}}},
        ArgumentCase{"AMissingOutputDirIsMade", nothing, {"-q", "--output-dir", "OUT/d", "URL"}, 0, "",
                     {{"d", "<folder>"}, {"d/clip.bin", kServed}}},
        ArgumentCase{"AFileInAMissingFolderIsRefused", nothing, {"URL", "-o", "OUT/New/x.bin"}, 1,
                     "fetchling-download: cannot save to ", {}},
        ArgumentCase{"ShortOptionsTogether", nothing, {"-qo", "OUT/q.bin", "URL"}, 0, "", {{"q.bin", kServed}}},
        ArgumentCase{"AValueJoinedToItsOption", nothing, {"-q", "-oOUT/j.bin", "URL"}, 0, "", {{"j.bin", kServed}}},
        ArgumentCase{"ALongValueAfterAnEqualsSign", nothing, {"-q", "--output=OUT/e.bin", "URL"}, 0, "",
                     {{"e.bin", kServed}}},
        ArgumentCase{"DoubleDashEndsTheOptions", nothing, {"-qo", "OUT/d.bin", "--", "URL"}, 0, "",
                     {{"d.bin", kServed}}},
        ArgumentCase{"AnUnknownLetterAmongShortOptions", nothing, {"-qz", "URL"}, 2,
                     "fetchling-download: unknown option -z\n", {}},
        ArgumentCase{"ALinkIsWrittenThrough", linkToOldFile, {"-q", "URL", "-o", "OUT/link.bin"}, 0, "",
                     {{"clip.bin", kServed}, {"link.bin", "-> clip.bin"}}},
        ArgumentCase{"ALinkToNoFileYetMakesIt", linkToNothingYet, {"-q", "URL", "-o", "OUT/link.bin"}, 0, "",
                     {{"d", "<folder>"}, {"d/new.bin", kServed}, {"link.bin", "-> d/new.bin"}}},
        ArgumentCase{"ALinkToAFolderSavesIntoIt", linkToAFolder, {"-q", "URL", "-o", "OUT/link.bin"}, 0, "",
                     {{"d", "<folder>"}, {"d/clip.bin", kServed}, {"link.bin", "-> d"}}},
        ArgumentCase{"AFolderNamedLikeTheAddressIsNoOutput", folderNamedLikeTheAddress, {"URL"}, 1,
                     "fetchling-download: cannot save to ",
                     {{"clip.bin", "<folder>"}, {"clip.bin/keep.txt", "mine"}}},
        ArgumentCase{"AnExistingOutputIsReplacedOnSuccess", oldFile, {"-q", "URL"}, 0, "", {{"clip.bin", kServed}}},
        ArgumentCase{"AnExistingOutputIsKeptOnFailure", oldFile, {"MISSING", "-o", "OUT/clip.bin"}, 1,
                     "fetchling-download: the server answered", {{"clip.bin", "old"}}},
        ArgumentCase{"ADeviceOrPipeIsNeverReplaced", pipeAsOutput, {"URL", "-o", "OUT/pipe"}, 1,
                     "fetchling-download: cannot save to ", {{"pipe", "<pipe>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTool, AStopSignalLeavesTheEarlierFileAndNothingElse) {
  // The file is under way (its part file made, a range's reply in, none of
  // its body yet) when the signal comes.
  server_->set_fault("/clip.bin", media_server::stall_after(0, std::chrono::seconds(60)));
  // The three signals share one server and one output folder, so each pass puts the old file and
  // the request counter back first.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    oldFile(out_);
    // Without this the second pass would see the first run's GET, and the signal could come before
    // the new process has asked for anything.
    server_->reset_counters();
    Launch l = launch(fill({"URL"}));
    pid_t pid = tool_test::start(l);
    // Until the tool is waiting on the server.
    ASSERT_TRUE(tool_test::waitUntil([&] { return server_->request_count("/clip.bin", "GET") > 0; }));
    ::kill(pid, signal);
    ToolRun r = tool_test::collect(pid, l);
    // This is the shell's convention for a program ended by a signal: 143 for SIGTERM (15), 129
    // for SIGHUP (1) and 130 for SIGINT (2).
    EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
    EXPECT_TRUE(r.err.ends_with("; nothing was kept\n")) << "no byte was written, so there is nothing to continue:\n"
                                                          << r.err;
    EXPECT_EQ(tool_test::everythingIn(out_), std::vector<std::string>{"clip.bin"});
    EXPECT_EQ(test_files::readFile(out_ + "/clip.bin"), "old");
    EXPECT_EQ(tool_test::everythingIn(tmp_), std::vector<std::string>{});
  }
}

TEST_F(DownloadTool, TwoRunsOnOneOutputEachSaveAWholeFileOfTheirOwn) {
  oldFile(out_);
  Launch first = launch(fill({"-q", "URL"}));
  // The copy has the same arguments and working folder, so both runs aim at the same clip.bin.
  // Only the outputs folder differs, to keep the two runs' records apart.
  Launch second = first;
  second.outputs = scratch_.folder("outputs-2");
  // Both are started before either is collected; collecting the first one earlier would run them
  // one after the other.
  pid_t a = tool_test::start(first), b = tool_test::start(second);
  ToolRun ra = tool_test::collect(a, first), rb = tool_test::collect(b, second);
  EXPECT_EQ(ra.exitCode, 0) << ra.err;
  EXPECT_EQ(rb.exitCode, 0) << rb.err;
  EXPECT_EQ(tool_test::everythingIn(out_), std::vector<std::string>{"clip.bin"}) << "no part file left";
  // EXPECT_TRUE on a comparison keeps a failure from printing two texts of 3 MiB, as EXPECT_EQ
  // would.
  EXPECT_TRUE(test_files::readFile(out_ + "/clip.bin") == bytes()) << "one whole file, not two mixed";
  EXPECT_EQ(tool_test::everythingIn(tmp_), std::vector<std::string>{});
}

TEST_F(DownloadTool, TheSavedFileHasThePermissionsOfAnyNewFileOfTheUser) {
  // The part file is private while it is written; the saved file is not.
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    // The mask belongs to the whole test process, so it is put back right after the run, before an
    // assertion can leave the test.
    mode_t before = ::umask(mask);  // the child inherits it
    ToolRun r = tool_test::run(launch(fill({"-q", "URL", "-o", "OUT/m.bin"})));
    ::umask(before);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((out_ + "/m.bin").c_str(), &st), 0);
    // With 022 this gives 0644, with 077 it gives 0600 and with 002 it gives 0664. From the second
    // pass on, m.bin already exists with the previous mode, so the check also shows that a
    // replaced file does not keep its old permissions.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

TEST_F(DownloadTool, TheFileSizeLimitFailsTheDownloadAndKeepsTheEarlierFile) {
  oldFile(out_);
  Launch l = launch(fill({"-q", "URL"}));
  // 64 KiB is well below the file's 3 MiB, so writing has to fail partway. "File too large" is the
  // system's text for EFBIG, and it must appear even though -q is given.
  l.fileSizeLimit = 64 * 1024;
  ToolRun r = tool_test::run(l);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(tool_test::everythingIn(out_), std::vector<std::string>{"clip.bin"});
  EXPECT_EQ(test_files::readFile(out_ + "/clip.bin"), "old");
  EXPECT_EQ(tool_test::everythingIn(tmp_), std::vector<std::string>{});
}

TEST_F(DownloadTool, AsAnOrdinaryUserWritesOnlyItsOutputAndLeavesTheTemporaryFolderEmpty) {
  // This stays empty unless the test runs as root, since only root can start the tool as someone
  // else; otherwise the current user already is the ordinary one.
  std::optional<tool_test::RunAs> user;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "running as root, and there is no user 'nobody' to run the tool as";
    // getpwnam returns a record that later calls may overwrite, so the two ids are copied out at
    // once.
    user = tool_test::RunAs{nobody->pw_uid, nobody->pw_gid};
  }
  // Every folder the tool may see as its own belongs to that user, so a stray
  // write would succeed and show.
  const uid_t uid = user ? user->uid : ::geteuid();
  const gid_t gid = user ? user->gid : ::getegid();
  const std::string work = scratch_.folder("work", uid, gid);
  const std::string saved = scratch_.folder("saved", uid, gid);
  const std::string tmp = scratch_.folder("user-tmp", uid, gid);
  const std::string home = scratch_.folder("user-home", uid, gid);
  const std::string data = scratch_.folder("user-data", uid, gid);
  // Each of these folders is listed at the end, so a write to the home, temporary or data folder
  // cannot go unseen.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home, "TMPDIR=" + tmp, "XDG_DATA_HOME=" + data};
  std::string program = FETCHLING_DOWNLOAD;
  if (user) {
    // The build may sit where that user cannot go: it runs a copy of the tool.
    if (std::string why = tool_test::unreachable(scratch_.path(), *user); !why.empty())
      GTEST_SKIP() << "no folder the user 'nobody' can reach to run the tool from: " << why;
    tool_test::ProgramCopy copy = tool_test::copyProgram(scratch_, program);
    ASSERT_FALSE(copy.program.empty()) << copy.error;
    program = copy.program;
    // The copy runs away from its build folder, so its environment gets one more entry for finding
    // its libraries.
    env.push_back(copy.libraryPath);
  }
  // The working folder is not the folder saved into, so a file dropped into the current folder
  // shows up in work and is not mistaken for the output.
  Launch l{program, {"-v", server_->url("/clip.bin"), "-o", saved + "/clip.bin"}, work, env, user, outputs_,
           std::nullopt};
  ToolRun r = tool_test::run(l);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("allHeaderFields:"), std::string::npos) << "-v shows the log on stderr\n" << r.err;
  EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
  EXPECT_EQ(tool_test::everythingIn(saved), std::vector<std::string>{"clip.bin"});
  EXPECT_EQ(test_files::readFile(saved + "/clip.bin"), bytes());
  for (const std::string& untouched : {tmp, home, data, work})
    EXPECT_EQ(tool_test::everythingIn(untouched), std::vector<std::string>{}) << untouched;
}

// The forms of address that carry a secret, for a server at 127.0.0.1:port.
struct SecretForm {
  const char* what;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  std::string (*make)(int port, const std::string& path);
  int servedExit;  // the exit code when the server serves the path; -1 when it may go either way
};

std::string hostPort(int port) { return "127.0.0.1:" + std::to_string(port); }

// Each form holds the word TOPSECRET, and those with a user name also hold alice; expectNoSecretIn
// searches for these two words, so a new form has to use them to be checked at all.
const SecretForm kSecretForms[] = {
    {"user and password",
     [](int port, const std::string& path) { return "http://alice:pw-TOPSECRET@" + hostPort(port) + path; }, 0},
    {"signed query",
     [](int port, const std::string& path) { return "http://" + hostPort(port) + path + "?sig=TOPSECRET&e=1"; }, 0},
    {"fragment", [](int port, const std::string& path) { return "http://" + hostPort(port) + path + "#TOPSECRET"; },
     0},
    {"password with %40",
     [](int port, const std::string& path) {
       // %40 is an encoded '@', so the password decodes to "pw@TOPSECRET". Hiding that works on
       // the decoded text and stops at the first '@' would let the rest through.
       return "http://alice:pw%40TOPSECRET@" + hostPort(port) + path + "?sig=TOPSECRET";
     },
     0},
    {"password with '@'",  // libcurl refuses the address
     [](int port, const std::string& path) { return "http://alice:pw@TOPSECRET@" + hostPort(port) + path; }, 1},
    {"IPv6 literal with credentials",  // 127.0.0.1 again, where the machine speaks IPv6
     [](int port, const std::string& path) {
       // The IPv4 address is written in its IPv6-mapped form. The brackets keep its colons apart
       // from the one before the port.
       return "http://alice:TOPSECRET@[::ffff:127.0.0.1]:" + std::to_string(port) + path + "?sig=TOPSECRET";
     },
     -1},
};

void expectNoSecretIn(const std::string& what, const std::string& text) {
  for (const char* secret : {"alice", "TOPSECRET"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << what << " shows " << secret << ":\n" << text;
  }
}

TEST_F(DownloadTool, NoSecretOfTheAddressReachesItsLinesOrTheFilesItLeaves) {
  const int up = server_->port();
  // This has to live until the loop ends, as two of the roads use its port.
  test_ports::RefusedPort refused;
  const int down = refused.port();
  ASSERT_NE(down, 0);
  // The replies of the good roads set a cookie, name an authorisation and point onward with a signature.
  media_server::Fault headers;
  // Under -v the log shows the reply's headers, so secrets sent by the server are tested along
  // with those in the address.
  headers.extra_headers = {{"Set-Cookie", "session=TOPSECRET"},
                           {"Authorization", "Bearer TOPSECRET"},
                           {"Location", "http://" + hostPort(up) + "/next?sig=TOPSECRET"}};
  server_->set_fault("/clip.bin", headers);
  struct Road {
    const char* what;
    int port;
    const char* path;
    std::vector<std::string> options;
  };
  // Each of the six forms is tried on each of these six roads, which makes 36 runs. A road's
  // options are either -v or nothing, and the log check below relies on that.
  const Road roads[] = {
      {"a good download, -v", up, "/clip.bin", {"-v"}},
      {"a good download", up, "/clip.bin", {}},
      {"the server answers 404, -v", up, "/nosuch.bin", {"-v"}},
      {"the server answers 404", up, "/nosuch.bin", {}},
      {"the server is down, -v", down, "/clip.bin", {"-v"}},
      {"the server is down", down, "/clip.bin", {}},
  };
  for (const SecretForm& form : kSecretForms) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(form.what) + ", " + road.what);
      std::vector<std::string> args = road.options;
      args.push_back(form.make(road.port, road.path));
      Launch l = launch(args);
      // Shortens the pause between tries, so the roads to the refused port do not slow the test.
      l.env.push_back("FETCHLING_RETRY_PAUSE=0.01");
      ToolRun r = tool_test::run(l);
      // Wrapping the path in std::string compares the text; two const char pointers would be
      // compared by address.
      const bool served = road.port == up && std::string(road.path) == "/clip.bin";
      // A form's own exit code counts only where the file can be had. The form with a plain '@'
      // expects 1 even there, and the IPv6 form gives -1, which skips the check below; on the
      // other roads both must give 1.
      const int expected = served ? form.servedExit : 1;
      if (expected >= 0) {
        EXPECT_EQ(r.exitCode, expected) << r.err;
      }
      if (r.exitCode == 0) {
        // The two sides must agree, so the log has to appear with -v and must be absent without
        // it.
        EXPECT_EQ(r.err.find("allHeaderFields:") != std::string::npos, !road.options.empty()) << "-v shows the log";
      }
      expectNoSecretIn("standard error", r.err);
      expectNoSecretIn("standard output", r.out);
      for (const std::string& folder : {out_, tmp_}) {
        for (const std::string& name : tool_test::everythingIn(folder)) {
          const std::string path = folder + "/" + name;
          // Names are checked as well as contents, because the tool takes the file's name from the
          // address, where a query could slip into it.
          expectNoSecretIn(path, name);
          // clip.bin is left out because it holds the served pattern; any other regular file, such
          // as a part file, is read in full.
          if (fs::is_regular_file(path) && name != "clip.bin") expectNoSecretIn(path, test_files::readFile(path));
        }
      }
      // The next run starts without an earlier output. Removing a file that is not there is no
      // error, so failed downloads need no separate path.
      fs::remove(out_ + "/clip.bin");
    }
  }
}

}  // namespace
