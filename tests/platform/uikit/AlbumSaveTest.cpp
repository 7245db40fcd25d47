// Saving videos to the photo album: which files it takes, the errors it gives,
// where the copy goes, and how the target hears of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "MediaMaker.h"
#include "Recorders.h"
#include "TempDevice.h"
#include "TempFolder.h"
#include "foundation/NSString.h"
#include "foundation/RunLoop.h"
#include "uikit/SavedPhotosAlbum.h"

namespace {

namespace tm = test_media;

// Media files made once for the whole suite, in a folder of their own.
class Media {
 public:
  // Made at the first call and kept until the process ends, so the encoding is paid for once. A
  // file that cannot be made is reported as a failure of whichever test called first.
  static Media& get() {
    static Media m;
    return m;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  Media() {
    auto make = [&](const char* name, tm::MediaRecipe recipe) {
      // Sets one length for all the files, whatever the recipe passed in says.
      recipe.seconds = 0.5;
      // A failure is recorded but does not stop the constructor, so the remaining files are still
      // made.
      av::Status made = tm::makeMedia(path(name), recipe);
      if (!made) ADD_FAILURE() << name << ": " << made.error().message;
    };
    make("clip.mp4", {tm::Container::MP4, 0.5, tm::VideoRecipe{tm::VideoCodec::H264, 64, 64, 25},
                      tm::AudioRecipe{tm::AudioCodec::AAC}});
    make("silent.mov", {tm::Container::MOV, 0.5, tm::VideoRecipe{tm::VideoCodec::H264, 64, 64, 25}, {}});
    make("clip.webm", {tm::Container::WebM, 0.5, tm::VideoRecipe{tm::VideoCodec::VP9, 64, 64, 25},
                       tm::AudioRecipe{tm::AudioCodec::Opus, 48000}});
    make("sound.m4a", {tm::Container::M4A, 0.5, {}, tm::AudioRecipe{tm::AudioCodec::AAC}});
    // Plain text under a video's name, which an answer based on the extension would accept.
    std::ofstream(path("notes.mp4")) << "not a video at all";
  }
  // Has to stay above dir_: members are initialised in the order they are declared, and dir_ is
  // read from this folder. Both are ready before the constructor's body calls path().
  test_files::TempFolder folder_{"uikit-media"};
  std::string dir_ = folder_.path().string();
};

struct SaveCase {
  const char* name;
  const char* source;  // a file of Media, or nullptr for a path that does not exist
  long status;         // PhotoAuthorizationStatus before the save
  const char* errorDomain;  // nullptr: saved
  long errorCode;
};

constexpr const char* kCocoa = "NSCocoaErrorDomain";
constexpr const char* kAssets = kAssetsLibraryErrorDomain;

// The first four rows are saved, the others refused. The refusals come in two domains: a missing
// file is a Cocoa error, while unsuitable content and lack of access are errors of the assets
// library. Row names become test names, so they must be unique and hold no spaces or punctuation.
const SaveCase kSaves[] = {
    {"Mp4WithSound", "clip.mp4", 3, nullptr, 0},
    {"SilentMov", "silent.mov", 3, nullptr, 0},
    {"LimitedAccessMayAdd", "clip.mp4", 4, nullptr, 0},
    {"NotAskedYetAsksTheUser", "clip.mp4", 0, nullptr, 0},
    {"WebM", "clip.webm", 3, kAssets, kAssetsLibraryWriteInvalidData},
    {"AudioOnly", "sound.m4a", 3, kAssets, kAssetsLibraryWriteInvalidData},
    {"TextNamedMp4", "notes.mp4", 3, kAssets, kAssetsLibraryWriteInvalidData},
    {"MissingFile", nullptr, 3, kCocoa, 4},
    {"Denied", "clip.mp4", 2, kAssets, kAssetsLibraryAccessUserDenied},
    {"Restricted", "clip.mp4", 1, kAssets, kAssetsLibraryAccessUserDenied},
};

// GoogleTest finds this by argument type, so it must stay in the namespace of SaveCase. Without it
// a failure would print the struct's raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class AlbumSave : public ::testing::TestWithParam<SaveCase> {
 protected:
  // Copies a media file into the app's Documents and gives its device path.
  std::string inDocuments(const char* name) {
    // A null name still gives a path in Documents, but nothing is copied there, which makes the
    // missing-file case.
    std::string devicePath = fdn::device::documentsDir() + "/" + (name ? name : "gone.mp4");
    // The app sees device paths while the test writes through the host path that the device maps
    // them to. The copy throws if the file exists, so call this once per name in a test.
    if (name) std::filesystem::copy_file(Media::get().path(name), device.host(devicePath));
    return devicePath;
  }

  // Starts a save and runs the main run loop until the target has been called, because the answer
  // arrives through that loop. If the wait runs out, the failure is recorded and the target is
  // returned with no calls.
  Ref<SaveTarget> save(const std::string& devicePath, void* context) {
    auto target = make<SaveTarget>();
    UISaveVideoAtPathToSavedPhotosAlbum(ns(devicePath), target,
                                        sel("video:didFinishSavingWithError:contextInfo:"), context);
    EXPECT_TRUE(NSRunLoop::main()->runUntil([&] { return target->calls > 0; }, 30));
    return target;
  }

  TempDevice device;
};

TEST_P(AlbumSave, TellsTheTargetOnTheMainThread) {
  const SaveCase& c = GetParam();
  // Set before the save starts, as the save depends on it.
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus, fdn::Value(c.status));
  std::string path = inDocuments(c.source);
  // Only the address matters: the callback must hand back the very pointer that was passed in.
  int context = 0;
  Ref<SaveTarget> target = save(path, &context);

  EXPECT_EQ(target->calls, 1);
  EXPECT_TRUE(target->onMainThread);
  EXPECT_EQ(target->path, path);
  EXPECT_EQ(target->context, &context);
  if (!c.errorDomain) {
    // The text after << is evaluated only when the check fails, so a null error is not followed
    // here.
    EXPECT_FALSE(target->error) << target->error->text();
    // Each test has an album of its own, so the first number is 1. The name ends in MP4 for the
    // .mov source as well, and the comparison below shows that the bytes are copied unchanged.
    ASSERT_EQ(device.album(), std::vector<std::string>{"IMG_0001.MP4"});
    EXPECT_EQ(TempDevice::read(device.host(fdn::device::photoAlbumDir() + "/IMG_0001.MP4")),
              TempDevice::read(device.host(path)));
  } else {
    // Stops before the lines below follow a null error.
    ASSERT_TRUE(target->error);
    EXPECT_EQ(target->error->domainText(), c.errorDomain);
    EXPECT_EQ(target->error->code(), c.errorCode);
    EXPECT_FALSE(target->error->text().empty());
    EXPECT_TRUE(device.album().empty()) << "a refused save leaves nothing in the album";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlbumSave, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

class AlbumCheck : public ::testing::TestWithParam<std::pair<const char*, bool>> {
 protected:
  TempDevice device;
};

// The answer is returned directly, with no run loop to wait for. The incompatible files are the
// ones that the save above refuses for their content.
TEST_P(AlbumCheck, OpensTheFileToDecide) {
  auto [name, compatible] = GetParam();
  std::string devicePath = fdn::device::documentsDir() + "/" + name;
  std::filesystem::copy_file(Media::get().path(name), device.host(devicePath));
  EXPECT_EQ(UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(ns(devicePath)), compatible);
}

INSTANTIATE_TEST_SUITE_P(Files, AlbumCheck,
                         ::testing::Values(std::pair{"clip.mp4", true}, std::pair{"silent.mov", true},
                                           std::pair{"clip.webm", false}, std::pair{"sound.m4a", false},
                                           std::pair{"notes.mp4", false}),
                         [](const auto& info) {
                           // Test names may not contain a dot, so clip.mp4 becomes clip_mp4.
                           std::string name = info.param.first;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST(AlbumCheckTest, NoFileNoPathNoSave) {
  TempDevice device;
  EXPECT_FALSE(UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(ns("/var/mobile/nothing.mp4")));
  EXPECT_FALSE(UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(nullptr));
}

using AlbumNumbering = AlbumSave;

// Borrows the helpers of AlbumSave under another suite name, as plain and parameterised tests
// cannot share one. GetParam must not be called in these tests, since no parameter is set.
TEST_F(AlbumNumbering, GoesOnFromTheHighestNumberInTheAlbum) {
  std::string album = device.host(fdn::device::photoAlbumDir());
  // The highest number counts whatever the extension: the photo's 7 makes the next video 8, and
  // the save after it 9.
  std::ofstream(album + "/IMG_0007.JPG") << "photo";
  std::ofstream(album + "/IMG_0003.MOV") << "video";
  // Two digits instead of four, so it is passed over; if it counted, the next name would be
  // IMG_0013.
  std::ofstream(album + "/IMG_12.MP4") << "not an album name";
  std::string path = inDocuments("clip.mp4");
  Ref<SaveTarget> first = save(path, nullptr);
  Ref<SaveTarget> second = save(path, nullptr);
  EXPECT_FALSE(first->error);
  EXPECT_FALSE(second->error);
  EXPECT_EQ(device.album(), (std::vector<std::string>{"IMG_0003.MOV", "IMG_0007.JPG", "IMG_0008.MP4",
                                                      "IMG_0009.MP4", "IMG_12.MP4"}));
}

TEST_F(AlbumNumbering, SavesAtOnceGetNumbersOfTheirOwn) {
  std::string path = inDocuments("clip.mp4");
  std::vector<Ref<SaveTarget>> targets;
  // All four saves are started before the run loop gets a turn, so each must get its number
  // without waiting for the one before to be reported.
  for (int i = 0; i < 4; ++i) {
    targets.push_back(make<SaveTarget>());
    UISaveVideoAtPathToSavedPhotosAlbum(ns(path), targets.back(),
                                        sel("video:didFinishSavingWithError:contextInfo:"), nullptr);
  }
  // Waits until every target has been called; stopping at the first would read the album too
  // early. Which target got which number is left open.
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] {
    for (const auto& t : targets)
      if (t->calls == 0) return false;
    return true;
  }, 30));
  EXPECT_EQ(device.album(), (std::vector<std::string>{"IMG_0001.MP4", "IMG_0002.MP4", "IMG_0003.MP4",
                                                      "IMG_0004.MP4"}));
}

TEST_F(AlbumNumbering, TheUsersAnswerIsKept) {
  // Sets what the simulated user will answer, not the status itself. The save asks, is refused,
  // and the status read afterwards has become that answer.
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationAnswer, fdn::Value(2));
  Ref<SaveTarget> target = save(inDocuments("clip.mp4"), nullptr);
  ASSERT_TRUE(target->error);
  EXPECT_EQ(target->error->code(), kAssetsLibraryAccessUserDenied);
  EXPECT_EQ(fdn::DeviceSettings::photoAuthorizationStatus(), 2);
}

}  // namespace
