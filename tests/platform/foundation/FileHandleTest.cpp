// File handles: writes at offsets, truncation both ways, reads, closed
// handles, and a write that meets the end of the available space.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "ScratchDevice.h"
#include "foundation/NSData.h"
#include "foundation/NSFileHandle.h"
#include "foundation/NSString.h"

namespace {

// Drives NSFileHandle on one file in a scratch device and compares the file's bytes and the
// handle's offset after each step. Calls come in two styles: the classic ones return nothing and
// leave a failure in lastError and on stderr, while the try and error: forms hand the error back.
// The handle's offset carries over from call to call, so the order of steps within a test matters.
// FileSizeCap provokes a full disk without filling one.
const std::string kFile = "/var/mobile/Documents/Ostrelle.mp4";

// The length is passed on, so zero bytes inside the string survive.
Ref<NSData> bytes(const std::string& s) { return NSData::dataWithBytes(s.data(), s.size()); }

// Caps the size of files this process may write, with SIGXFSZ ignored, so a
// write past the cap fails the way a full disk does instead of killing us.
class FileSizeCap {
 public:
  // Keeps the old limit and signal handler for the destructor.
  explicit FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process, so it is ignored before the limit drops.
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    cap.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
  }
  // The limit goes back first and the handler second, so the default action is never active while
  // the cap still holds.
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  sighandler_t previous_;
  bool ok_ = false;
};

TEST(FileHandle, PiecesWrittenAtTheirOffsetsInAnyOrder) {
  ScratchDevice device;
  device.write(kFile, "");
  struct Piece {
    unsigned long long offset;
    std::string data;
  } pieces[] = {{20, "tail"}, {0, "head"}, {10, "middle"}, {4, "-"}};
  const unsigned long long total = 30;

  auto handle = NSFileHandle::fileHandleForWritingAtPath(ns(kFile));
  ASSERT_TRUE(handle);
  // Sets the final size before any piece arrives, so the gaps between pieces, such as bytes 5 to
  // 9, read as zeros.
  msg<void>(handle, "truncateFileAtOffset:", total);
  std::string expected(total, '\0');
  for (const Piece& p : pieces) {
    msg<void>(handle, "seekToFileOffset:", p.offset);
    msg<void>(handle, "writeData:", bytes(p.data));
    // The offset moves past what was written: after "tail" at 20 it is 24.
    EXPECT_EQ(msg<unsigned long long>(handle, "offsetInFile"), p.offset + p.data.size());
    expected.replace(p.offset, p.data.size(), p.data);
  }
  msg<void>(handle, "synchronizeFile");
  msg<void>(handle, "closeFile");
  EXPECT_EQ(device.read(kFile), expected);
  // The messages above return nothing, so a failure in any of them would show here.
  EXPECT_EQ(handle->lastError(), nullptr);
}

TEST(FileHandle, TruncateShortensOrExtendsWithZerosAndMovesTheOffset) {
  ScratchDevice device;
  device.write(kFile, "hello world");
  auto handle = NSFileHandle::fileHandleForUpdatingAtPath(ns(kFile));
  ASSERT_TRUE(handle);
  struct Case {
    unsigned long long length;
    std::string contents;
  } cases[] = {{5, "hello"}, {8, std::string("hello\0\0\0", 8)}, {0, ""}, {3, std::string(3, '\0')}};
  // The cases build on each other. Going from 5 to 8 gives "hello" and three zeros, not the old "
  // wo", because the cut bytes are gone.
  for (const Case& c : cases) {
    handle->truncateFileAtOffset(c.length);
    EXPECT_EQ(handle->offsetInFile(), c.length);
    EXPECT_EQ(device.read(kFile), c.contents) << "length " << c.length;
  }
  // Written at offset 3, where the last truncation left it, making the file four bytes long.
  handle->writeData(bytes("!"));
  EXPECT_EQ(device.read(kFile), std::string("\0\0\0!", 4));
}

TEST(FileHandle, ReadsFromTheOffsetToTheEnd) {
  ScratchDevice device;
  device.write(kFile, "0123456789");
  auto handle = NSFileHandle::fileHandleForReadingAtPath(ns(kFile));
  ASSERT_TRUE(handle);
  handle->seekToFileOffset(4);
  // Reads bytes 4 to 6 and leaves the offset at 7, so the next read starts with "7".
  EXPECT_EQ(handle->readDataOfLength(3)->contents(), "456");
  EXPECT_EQ(msg<NSData*>(handle, "readDataToEndOfFile")->contents(), "789");
  // At the end of the file the result is an empty data object, not nil.
  EXPECT_EQ(handle->readDataToEndOfFile()->contents(), "");
  EXPECT_EQ(handle->seekToEndOfFile(), 10u);

  Ref<NSError> error;
  EXPECT_FALSE(msg<bool>(handle, "writeData:error:", bytes("x"), &error)) << "a reading handle does not write";
  ASSERT_TRUE(error);
  EXPECT_EQ(device.read(kFile), "0123456789");
}

TEST(FileHandle, OpeningNeedsAnExistingRegularFile) {
  ScratchDevice device;
  // Writing a file below it makes the folder used in the list of paths.
  device.write("/var/mobile/Documents/folder/x", "");
  const char* paths[] = {"/var/mobile/Documents/missing.mp4", "/var/mobile/Documents/folder", ""};
  for (const char* path : paths) {
    EXPECT_EQ(NSFileHandle::fileHandleForWritingAtPath(ns(path)), nullptr) << path;
    EXPECT_EQ(NSFileHandle::fileHandleForReadingAtPath(ns(path)), nullptr) << path;
  }
  EXPECT_EQ(NSFileHandle::fileHandleForWritingAtPath(nullptr), nullptr);
  EXPECT_FALSE(device.exists("/var/mobile/Documents/missing.mp4")) << "writing does not create the file";
}

TEST(FileHandle, ClosedHandleRefusesWork) {
  ScratchDevice device;
  device.write(kFile, "abc");
  auto handle = NSFileHandle::fileHandleForWritingAtPath(ns(kFile));
  ASSERT_TRUE(handle);
  Ref<NSError> error;
  EXPECT_TRUE(msg<bool>(handle, "closeAndReturnError:", &error));
  EXPECT_TRUE(handle->closeAndReturnError(&error)) << "closing twice is harmless";
  // The calls run while this table is being built, after the handle was closed.
  struct Case {
    const char* what;
    Ref<NSError> error;
  } cases[] = {
      {"write", handle->tryWriteData(bytes("x"))},
      {"seek", handle->trySeek(1)},
      {"truncate", handle->tryTruncate(1)},
      {"synchronize", handle->trySynchronize()},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.error) << c.what;
    EXPECT_NE(c.error->text().find("closed"), std::string::npos) << c.error->text();
  }
  testing::internal::CaptureStderr();
  handle->writeData(bytes("x"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(handle->lastError()) << "a classic call keeps its failure";
  EXPECT_NE(err.find(kFile), std::string::npos) << err;
  EXPECT_EQ(device.read(kFile), "abc");
}

TEST(FileHandle, WritePastTheAvailableSpaceIsReported) {
  ScratchDevice device;
  device.write(kFile, "");
  auto handle = NSFileHandle::fileHandleForWritingAtPath(ns(kFile));
  ASSERT_TRUE(handle);
  // 96 KiB against a cap of 64 KiB: the first 65536 bytes fit and the remaining 32768 do not.
  const std::string piece(96 * 1024, 'v');
  // Collected under the cap and checked after the block, once the limit is lifted.
  Ref<NSError> tried, sent, kept;
  std::string err;
  {
    FileSizeCap cap(64 * 1024);
    ASSERT_TRUE(cap.ok());
    tried = handle->tryWriteData(bytes(piece));
    EXPECT_EQ(handle->offsetInFile(), 64u * 1024) << "the part that fitted was written";

    handle->seekToFileOffset(0);
    EXPECT_FALSE(msg<bool>(handle, "writeData:error:", bytes(piece), &sent));
    // Extending the file beyond the cap fails in the same way as writing beyond it.
    Ref<NSError> truncated = handle->tryTruncate(128 * 1024);
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->code(), NSFileWriteOutOfSpaceError);

    testing::internal::CaptureStderr();
    // Starts exactly at the cap, so not one byte of "more" fits.
    handle->seekToFileOffset(64 * 1024);
    handle->writeData(bytes("more"));
    err = testing::internal::GetCapturedStderr();
    kept = handle->lastError();
  }
  for (const Ref<NSError>& e : {tried, sent, kept}) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), NSFileWriteOutOfSpaceError) << e->text();
    EXPECT_NE(e->text().find(kFile), std::string::npos) << e->text();
  }
  EXPECT_NE(err.find("NSFileHandle:"), std::string::npos) << err;
  EXPECT_EQ(device.read(kFile).size(), 64u * 1024);
  EXPECT_EQ(handle->tryWriteData(bytes("ok")), nullptr) << "works again once space is back";
}

}  // namespace
