// The pieces folder of one file, shared by a download that is leaving and the
// next one: whatever order their starts and ends come in, the folder and the
// bodies of a download still under way stay, and the last to leave clears it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DownloaderManager/PiecesFolder.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace downloader_test {
namespace {

namespace fs = std::filesystem;

class PiecesFolderTest : public ::testing::Test {
 protected:
  // The device root is "/": device paths are host paths.
  std::string file() const { return (dir_ / "video.mp4").string(); }
  fs::path folder() const { return dir_ / ".video.mp4.pieces"; }

  qd::PiecesFolder take() const {
    std::string note;
    qd::PiecesFolder pieces = qd::PiecesFolder::beside(file(), note);
    EXPECT_EQ(pieces.devicePath(), folder().string()) << note;
    return pieces;
  }
  // A body as a download task makes it in the folder.
  fs::path body(const std::string& name) const {
    fs::path path = folder() / name;
    test_files::writeFile(path, "bytes of a range");
    return path;
  }

  test_files::TempFolder dir_{"pieces-folder"};
};

TEST_F(PiecesFolderTest, TheLateLeaveOfAnEarlierRunLeavesTheNextRunsFolder) {
  qd::PiecesFolder earlier = take();
  earlier.remove();  // its end
  ASSERT_FALSE(fs::exists(folder()));
  qd::PiecesFolder next = take();
  earlier.remove();  // again once its session is invalid, after the next run began
  ASSERT_TRUE(fs::is_directory(folder())) << "the earlier run removed the next run's folder";
  fs::path arriving = body("download-Next01.tmp");
  earlier.remove();
  EXPECT_TRUE(fs::exists(arriving)) << "the earlier run removed a body of the next run";
  next.remove();
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(PiecesFolderTest, ADownloadStillUnderWayKeepsItsBodiesAndTheLastToLeaveClearsThem) {
  qd::PiecesFolder earlier = take();
  fs::path windingDown = body("download-Early1.tmp");
  qd::PiecesFolder next = take();
  EXPECT_TRUE(fs::exists(windingDown)) << "the next run cleared a body of a run still under way";
  fs::path arriving = body("download-Next01.tmp");
  earlier.remove();
  EXPECT_TRUE(fs::exists(arriving)) << "the earlier run removed a body of the next run";
  next.remove();
  EXPECT_FALSE(fs::exists(folder())) << "the last to leave left the folder";
}

TEST_F(PiecesFolderTest, WhatARunThatIsOverLeftIsClearedAndNothingElse) {
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms::owner_all);
  fs::path leftover = body("download-Killed.tmp");
  fs::path other = folder() / "notes.txt";
  test_files::writeFile(other, "not a body");
  {
    qd::PiecesFolder killed = take();  // a run that is over holds no lock: as if killed
    (void)killed;
  }
  qd::PiecesFolder next = take();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(other));
  next.remove();
  EXPECT_TRUE(fs::exists(other)) << "remove took a file that is not a body";
}

}  // namespace
}  // namespace downloader_test
