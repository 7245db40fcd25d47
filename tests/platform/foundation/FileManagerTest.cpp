// The file manager: each failure as an error, nothing lost on failure, and the
// operations that succeed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ScratchDevice.h"
#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"

namespace {

// Runs the file manager on a small tree of two files and a folder, which the fixture builds anew
// for every test. Results are checked from outside, by reading the scratch device directly, so a
// wrong return value and a wrong effect on disk are both noticed. Failures are held in a table of
// closures that are run with and without a place for the error; the other tests walk through
// sequences in which later steps rely on earlier ones.
const std::string kDocs = "/var/mobile/Documents";

class FileManager : public testing::Test {
 protected:
  // gtest creates a new fixture object for each test, so changes made by one test never reach the
  // next. The nested path also supplies a folder that is not empty.
  void SetUp() override {
    device.write(kDocs + "/a.m4a", "audio");
    device.write(kDocs + "/b.mp4", "video");
    device.write(kDocs + "/folder/inner/x.txt", "x");
  }
  // Gives device paths; checks made directly on the host go through device.host instead.
  Ref<NSString> at(const std::string& name) { return ns(kDocs + "/" + name); }

  // Declared before the manager, so it is constructed first and destroyed last.
  ScratchDevice device;
  Ref<NSFileManager> fm = NSFileManager::defaultManager();
};

TEST_F(FileManager, FailuresComeBackAsErrorsAndChangeNothing) {
  struct Case {
    const char* what;
    // Returns the operation's own success value; the listing and attribute cases turn their
    // returned object into a bool, where nil means failure.
    std::function<bool(Ref<NSError>*)> run;
    // The code depends on the kind of operation: a missing item gives NSFileNoSuchFileError when
    // moved, copied or removed, but NSFileReadNoSuchFileError when listed or inspected. Listing a
    // plain file gives the read error too.
    long code;
  } cases[] = {
      {"move onto an existing file",
       [&](Ref<NSError>* e) {
         return fm->moveItemAtURL(NSURL::fileURLWithPath(at("a.m4a")), NSURL::fileURLWithPath(at("b.mp4")), e);
       },
       NSFileWriteFileExistsError},
      {"move onto an existing folder",
       [&](Ref<NSError>* e) { return fm->moveItemAtPath(at("a.m4a"), at("folder"), e); },
       NSFileWriteFileExistsError},
      {"move a missing file", [&](Ref<NSError>* e) { return fm->moveItemAtPath(at("none"), at("new"), e); },
       NSFileNoSuchFileError},
      {"move into a missing folder",
       [&](Ref<NSError>* e) { return fm->moveItemAtPath(at("a.m4a"), at("nowhere/a.m4a"), e); },
       NSFileNoSuchFileError},
      {"move to an address that is no file",
       [&](Ref<NSError>* e) {
         // The source is a good file here, so only the destination, which is not a file URL, can
         // be the cause.
         return fm->moveItemAtURL(NSURL::fileURLWithPath(at("a.m4a")),
                                  NSURL::URLWithString(std::string("http://127.0.0.1/a")), e);
       },
       NSFileWriteUnknownError},
      {"remove a missing file", [&](Ref<NSError>* e) { return fm->removeItemAtPath(at("none"), e); },
       NSFileNoSuchFileError},
      {"copy onto an existing file", [&](Ref<NSError>* e) { return fm->copyItemAtPath(at("a.m4a"), at("b.mp4"), e); },
       NSFileWriteFileExistsError},
      {"copy a missing file", [&](Ref<NSError>* e) { return fm->copyItemAtPath(at("none"), at("c"), e); },
       NSFileNoSuchFileError},
      {"make a folder that exists",
       [&](Ref<NSError>* e) { return fm->createDirectoryAtPath(at("folder"), false, nullptr, e); },
       NSFileWriteFileExistsError},
      {"make a folder in a missing one",
       [&](Ref<NSError>* e) { return fm->createDirectoryAtPath(at("no/such"), false, nullptr, e); },
       NSFileNoSuchFileError},
      {"make folders through a file",
       [&](Ref<NSError>* e) { return fm->createDirectoryAtPath(at("a.m4a/sub"), true, nullptr, e); },
       NSFileWriteUnknownError},
      {"list a missing folder",
       [&](Ref<NSError>* e) { return static_cast<bool>(fm->contentsOfDirectoryAtPath(at("none"), e)); },
       NSFileReadNoSuchFileError},
      {"list a file",
       [&](Ref<NSError>* e) { return static_cast<bool>(fm->contentsOfDirectoryAtPath(at("a.m4a"), e)); },
       NSFileReadNoSuchFileError},
      {"attributes of a missing file",
       [&](Ref<NSError>* e) { return static_cast<bool>(fm->attributesOfItemAtPath(at("none"), e)); },
       NSFileReadNoSuchFileError},
  };
  for (const Case& c : cases) {
    Ref<NSError> error;
    // Each closure runs again below with a null pointer and must fail again, which would not
    // happen if the first attempt had changed the tree.
    EXPECT_FALSE(c.run(&error)) << c.what;
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->domainText(), NSCocoaErrorDomain) << c.what;
    EXPECT_EQ(error->code(), c.code) << c.what << ": " << error->text();
    // The move to a web address has to name its source, since the destination does not contain
    // this folder.
    EXPECT_NE(error->text().find(kDocs), std::string::npos) << "names the path: " << error->text();
    EXPECT_FALSE(c.run(nullptr)) << c.what << " without a place for the error";
  }
  // These files served as sources and targets above, so their contents show that no failed step
  // moved, emptied or replaced one.
  EXPECT_EQ(device.read(kDocs + "/a.m4a"), "audio");
  EXPECT_EQ(device.read(kDocs + "/b.mp4"), "video");
  EXPECT_EQ(device.read(kDocs + "/folder/inner/x.txt"), "x");
}

TEST_F(FileManager, ByMessageWithTypedOutParameters) {
  Ref<NSError> error;
  // Has to come before the removal of b.mp4 below, because it fails only while that file exists.
  EXPECT_FALSE(msg<bool>(fm, "moveItemAtURL:toURL:error:", NSURL::fileURLWithPath(at("a.m4a")),
                         NSURL::fileURLWithPath(at("b.mp4")), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
  // fdn::kIgnoreError fills the error argument of a message when the caller does not want the
  // error.
  EXPECT_TRUE(msg<bool>(fm, "removeItemAtPath:error:", at("b.mp4"), fdn::kIgnoreError));
  // Starts as false, so the true found afterwards must have been written by the call.
  bool isDirectory = false;
  EXPECT_TRUE(msg<bool>(fm, "fileExistsAtPath:isDirectory:", at("folder"), &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_FALSE(msg<bool>(fm, "fileExistsAtPath:", at("b.mp4")));
}

TEST_F(FileManager, MovesCopiesRemovesAndLists) {
  Ref<NSError> error;
  EXPECT_TRUE(fm->moveItemAtURL(NSURL::fileURLWithPath(at("a.m4a")), NSURL::fileURLWithPath(at("moved.m4a")), &error));
  EXPECT_FALSE(fm->fileExistsAtPath(at("a.m4a")));
  EXPECT_EQ(device.read(kDocs + "/moved.m4a"), "audio");

  // A folder is copied with everything below it. The copy is made before the original is removed,
  // and the listing at the end counts on it.
  EXPECT_TRUE(fm->copyItemAtPath(at("folder"), at("copy"), &error));
  EXPECT_EQ(device.read(kDocs + "/copy/inner/x.txt"), "x");
  EXPECT_TRUE(fm->removeItemAtPath(at("folder"), &error)) << "a folder goes with its contents";
  EXPECT_FALSE(fm->fileExistsAtPath(at("folder")));

  EXPECT_TRUE(fm->createDirectoryAtPath(at("new/deep"), true, nullptr, &error));
  // Passing true for intermediate folders also accepts one that is already there; with false, the
  // failure table expects an error for the same situation.
  EXPECT_TRUE(fm->createDirectoryAtPath(at("new/deep"), true, nullptr, &error)) << "an existing folder is fine";
  auto names = fm->contentsOfDirectoryAtPath(ns(kDocs), &error);
  ASSERT_TRUE(names);
  std::vector<std::string> listed;
  for (const auto& n : *names) listed.push_back(textOf(n.get()));
  // The vectors are compared in order, so names must come sorted. Only direct children appear:
  // "deep" and "inner" are absent.
  EXPECT_EQ(listed, (std::vector<std::string>{"b.mp4", "copy", "moved.m4a", "new"}));
}

TEST_F(FileManager, CreateFileReplacesWholeAndAttributesGiveTheSize) {
  // Nil contents make an empty file, and the five bytes of "video" that were there are gone.
  EXPECT_TRUE(fm->createFileAtPath(at("b.mp4"), nullptr, nullptr));
  EXPECT_EQ(device.read(kDocs + "/b.mp4"), "");
  EXPECT_TRUE(msg<bool>(fm, "createFileAtPath:contents:attributes:", at("b.mp4"), NSData::dataWithBytes("12345", 5),
                        nullptr));
  EXPECT_EQ(device.read(kDocs + "/b.mp4"), "12345");
  // This call has no error parameter, so a missing parent folder shows only as false.
  EXPECT_FALSE(fm->createFileAtPath(at("no/such/file"), nullptr, nullptr));

  Ref<NSError> error;
  auto attributes = fm->attributesOfItemAtPath(at("b.mp4"), &error);
  // Guards the lookups that follow, which dereference the dictionary.
  ASSERT_TRUE(attributes);
  EXPECT_EQ(kindCast<NSNumber>(attributes->objectForKey(std::string(NSFileSize)))->longLongValue(), 5);
  EXPECT_EQ(textOf(attributes->objectForKey(std::string(NSFileType))), NSFileTypeRegular);
  auto folder = fm->attributesOfItemAtPath(at("folder"), &error);
  EXPECT_EQ(textOf(folder->objectForKey(std::string(NSFileType))), NSFileTypeDirectory);
}

TEST_F(FileManager, RemoveFileTakesAFileOrALinkAndNothingElse) {
  // Both ends are host paths, since the link is made directly on the host's file system.
  std::filesystem::create_symlink(device.host(kDocs + "/folder"), device.host(kDocs + "/link"));
  // A named pipe is neither a regular file nor a link, which gives the table a refusal other than
  // the folder.
  ASSERT_EQ(::mkfifo(device.host(kDocs + "/pipe").c_str(), 0644), 0);
  struct Case {
    const char* name;
    bool removed;
    long code;  // of the error when not removed
  } cases[] = {
      {"a.m4a", true, 0},
      {"link", true, 0},  // the link goes; the folder it names stays
      {"folder", false, NSFileWriteFileExistsError},
      {"pipe", false, NSFileWriteFileExistsError},
      {"none", false, NSFileNoSuchFileError},
  };
  for (const Case& c : cases) {
    Ref<NSError> error;
    // Unlike removeItemAtPath, which takes a folder with its contents, this call refuses one and
    // reports NSFileWriteFileExistsError.
    EXPECT_EQ(fm->removeFileAtPath(at(c.name), &error), c.removed) << c.name;
    if (c.removed) {
      // symlink_status looks at the link itself. A plain exists would follow it to the folder,
      // which is still there, and report true after a correct removal.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(device.host(kDocs + "/" + c.name))));
    } else {
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->code(), c.code) << c.name;
      EXPECT_NE(error->text().find(c.name), std::string::npos) << error->text();
    }
  }
  // Reached through the real folder, this shows that neither removing the link nor the refused
  // removal touched what lies inside.
  EXPECT_EQ(device.read(kDocs + "/folder/inner/x.txt"), "x");
  EXPECT_TRUE(device.exists(kDocs + "/pipe"));
}

}  // namespace
