/*
 * Checks writing a file in one step, reading a whole file and creating nested folders, each test
 * in its own TempDir. Failures come back as a Status or Result, and the tests look into the
 * message for the path or the cause. Listing the folder afterwards shows whether a write left an
 * extra file behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "foundation/core/Files.h"

namespace fdn {
namespace {

TEST(FilesAtomicWrite, CreatesAndReplacesWholeFiles) {
  TempDir dir;
  std::string path = dir.file("out.bin");
  // 196625 bytes is no multiple of 65536, so a copy in blocks of that size must handle a short
  // last one. The empty string written next shows that nothing of the long content remains.
  std::string big(3 * 65536 + 17, 'x');
  for (const std::string& bytes : {std::string("first"), big, std::string("")}) {
    ASSERT_TRUE(writeFileAtomically(path, bytes));
    Result<std::string> back = readWholeFile(path);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, bytes);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Pins the final permissions: a temporary made by mkstemp, for example, starts as 0600 and would
  // keep that after a rename. The expected value assumes a umask that lets 0644 through.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});
}

TEST(FilesAtomicWrite, FailuresLeaveNothingBehind) {
  TempDir dir;
  Status noParent = writeFileAtomically(dir.file("missing/out.bin"), "x");
  ASSERT_FALSE(noParent);
  EXPECT_NE(noParent.error().message.find(dir.file("missing")), std::string::npos);
  ASSERT_TRUE(makeDirectories(dir.file("folder")));
  // A file cannot be renamed over a folder, so the write fails at its last step, when a temporary
  // would already exist.
  Status overFolder = writeFileAtomically(dir.file("folder"), "x");
  ASSERT_FALSE(overFolder);
  EXPECT_NE(overFolder.error().message.find("cannot replace"), std::string::npos) << overFolder.error().message;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"folder"});
}

TEST(FilesRead, OnlyRegularFilesAreReadAndNothingWaits) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_TRUE(makeDirectories(dir.file("folder")));
  // The link leads to the FIFO and must be refused like it, so the check has to look at the
  // target.
  std::filesystem::create_symlink(dir.file("fifo"), dir.file("link"));
  // Opening a FIFO for reading waits for a writer unless told not to.
  for (const char* name : {"fifo", "folder", "link", "/dev/null"}) {
    // /dev/null is an absolute name and is used as it stands; the others live in the temporary
    // folder.
    std::string path = name[0] == '/' ? std::string(name) : dir.file(name);
    Result<std::string> r = readWholeFile(path);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, "cannot read '" + path + "': not a regular file");
  }
  writeBytes(dir.file("plain"), "bytes");
  Result<std::string> plain = readWholeFile(dir.file("plain"));
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(*plain, "bytes");
}

TEST(FilesDirectories, MakeDirectoriesNestsAndRefusesFiles) {
  TempDir dir;
  ASSERT_TRUE(makeDirectories(dir.file("a/b/c")));
  // A folder that already exists counts as success, so callers need not check first.
  EXPECT_TRUE(makeDirectories(dir.file("a/b/c")));
  writeBytes(dir.file("f"), "x");
  Status st = makeDirectories(dir.file("f"));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find(dir.file("f")), std::string::npos);
}

}  // namespace
}  // namespace fdn
