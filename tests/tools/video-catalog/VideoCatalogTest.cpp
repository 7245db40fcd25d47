// video-catalog as a person runs it on a folder of their own: which files
// become videos, what is said of the others, and a catalog host-sim reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaMaker.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using test_process::quoted;
using test_process::runCommand;

// Runs a catalog-making program on a folder of small generated media files and reads back what it
// printed and wrote. The tests fill the videos folder with make() or plain text, and keep the
// catalog beside that folder, not in it, so the output is never part of the input. One test hands
// the finished catalog to a second program to show that it can be read. The others expect a
// refusal, by exit code, message and the absence of the catalog.
class VideoCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    videos_ = dir_ / "videos";
    fs::create_directories(videos_);
  }
  // The two flags choose the tracks, so a file can be made that lacks either one. The picture is
  // 320 by 240, and the container follows the video flag: MP4 with a picture, M4A without.
  void make(const std::string& name, bool video, bool audio) {
    test_media::MediaRecipe recipe;
    recipe.seconds = 2.0;
    if (video) recipe.video = test_media::VideoRecipe{test_media::VideoCodec::H264, 320, 240, 25, 0};
    if (audio) recipe.audio = test_media::AudioRecipe{};
    recipe.container = video ? test_media::Container::MP4 : test_media::Container::M4A;
    // A fatal failure in a helper leaves only the helper, not the test that called it.
    ASSERT_TRUE(test_media::makeMedia((videos_ / name).string(), recipe).ok()) << name;
  }
  // `extra` goes into the shell command as it stands, so the caller must quote any path in it.
  test_process::CommandRun catalog(const std::string& extra = "") {
    return runCommand(quoted(VIDEO_CATALOG) + " " + quoted(videos_.string()) + " http://127.0.0.1:8080/ " + extra +
                      " 2>&1");
  }

  test_files::TempFolder dir_{"video-catalog"};
  fs::path videos_;
};

// Of the four files only the first has both tracks. Its name holds a space and parentheses, so
// that the escaping in the URL and the making of the id are tried as well.
TEST_F(VideoCatalog, OffersEachFileWithBothTracksAndNamesTheOthers) {
  make("Holiday (2025).mp4", true, true);
  make("silent.mp4", true, false);
  make("song.m4a", false, true);
  test_files::writeFile(videos_ / "notes.txt", "not a video");
  const std::string out = (dir_ / "catalog.plist").string();
  test_process::CommandRun run = catalog("-o " + quoted(out));
  // Files that are passed over do not spoil the run: one video to offer is enough for exit code 0.
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* skipped : {"skipped notes.txt: ", "skipped silent.mp4: no audio track",
                              "skipped song.m4a: no video track"})
    EXPECT_NE(run.output.find(skipped), std::string::npos) << skipped << "\n" << run.output;

  const std::string written = test_files::readFile(out);
  // The space becomes %20 and the parentheses %28 and %29, and the name follows the slash that
  // ends the given address.
  EXPECT_NE(written.find("<string>http://127.0.0.1:8080/Holiday%20%282025%29.mp4</string>"), std::string::npos)
      << written;
  // The label follows from the 240 lines of the recipe's picture.
  EXPECT_NE(written.find("<string>240p</string>"), std::string::npos) << written;
  EXPECT_NE(written.find("<integer>140</integer>"), std::string::npos) << "the audio the download entry takes";
  // host-sim reads it: the one video, under an id made of its name.
  test_process::CommandRun listed =
      runCommand(quoted(HOST_SIM) + " --catalog " + quoted(out) + " --list-videos 2>&1");
  EXPECT_EQ(listed.exitCode, 0) << listed.output;
  // The id is in small letters, without the extension, and with one hyphen where the space and
  // parenthesis stood. An exact match also shows that no skipped file got in.
  EXPECT_EQ(listed.output, "holiday-2025\n");
}

TEST_F(VideoCatalog, AFolderWithoutAVideoToOfferIsAFailureThatWritesNothing) {
  make("song.m4a", false, true);
  const fs::path out = dir_ / "catalog.plist";
  // The first folder exists but holds only a song; the second does not exist. Both give 1, since
  // the command itself is well formed.
  for (const fs::path& folder : {videos_, dir_ / "no-such-folder"}) {
    test_process::CommandRun run = runCommand(quoted(VIDEO_CATALOG) + " " + quoted(folder.string()) +
                                              " http://127.0.0.1:8080/ -o " + quoted(out.string()) + " 2>&1");
    EXPECT_EQ(run.exitCode, 1) << folder << "\n" << run.output;
    EXPECT_NE(run.output.find("video-catalog: "), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out)) << folder;
  }
}

// The URL is where media-server serves the folder: the file names go after
// it, so an address that cannot take them is refused before any file is read.
TEST_F(VideoCatalog, AnAddressTheFileNamesCannotFollowIsAUsageError) {
  // A good video is there, so nothing but the address can be the reason for a refusal.
  make("clip.mp4", true, true);
  const fs::path out = dir_ / "catalog.plist";
  struct UrlCase {
    const char* url;
    const char* why;
  };
  const UrlCase refused[] = {
      {"ftp://127.0.0.1/", "the URL is not an http:// or https:// address"},
      {"127.0.0.1:8080", "the URL is not an http:// or https:// address"},
      {"http:///videos/", "the URL names no host"},
      {"http://127.0.0.1:8080/?sig=SECRET", "the URL holds a query or a fragment"},
      {"http://127.0.0.1:8080/#top", "the URL holds a query or a fragment"},
      {"http://127.0.0.1:8080/my videos/", "the URL holds a space or a control character"},
  };
  for (const UrlCase& c : refused) {
    SCOPED_TRACE(c.url);
    // The address is quoted because a space would otherwise split it, and the shell gives ? and &
    // or # a meaning of their own.
    test_process::CommandRun run = runCommand(quoted(VIDEO_CATALOG) + " " + quoted(videos_.string()) + " " +
                                              quoted(c.url) + " -o " + quoted(out.string()) + " 2>&1");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    // The reason must follow the program's name directly, so the cases cannot pass with one
    // another's message.
    EXPECT_EQ(run.output.rfind(std::string("video-catalog: ") + c.why, 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("SECRET"), std::string::npos) << "the address is not repeated";
    EXPECT_FALSE(fs::exists(out));
  }
  // A folder further down, in capitals, without the closing slash.
  test_process::CommandRun run = runCommand(quoted(VIDEO_CATALOG) + " " + quoted(videos_.string()) +
                                            " HTTPS://127.0.0.1:8443/films -o " + quoted(out.string()) + " 2>&1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The scheme keeps its capitals, and the slash missing after "films" is put in before the file
  // name.
  EXPECT_NE(test_files::readFile(out).find("<string>HTTPS://127.0.0.1:8443/films/clip.mp4</string>"),
            std::string::npos);
}

}  // namespace
