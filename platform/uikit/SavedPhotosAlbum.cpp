/*
 * Checks whether a video can go into the photo album, and saves it there in the background. The
 * public save call takes its own copy of the path, hands the work to a global queue and reports
 * back through the main queue. There the result, nil or an NSError, reaches the target only if it
 * answers the selector. A save goes from looking for the file to the copy itself, and the first
 * step that fails decides the error.
 */
#include "uikit/SavedPhotosAlbum.h"

#include <filesystem>

#include "av/engine/AlbumCheck.h"
#include "foundation/Dispatch.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "foundation/core/DevicePath.h"
#include "photos/PHPhotoLibrary.h"
#include "runtime/Class.h"
#include "uikit/detail/AlbumStore.h"
#include "uikit/detail/PlatformLog.h"

namespace {

constexpr long kNoSuchFile = 4;  // NSFileNoSuchFileError

// The error_code form does not throw, so a path that cannot be examined counts as no file.
bool isRegularFile(const std::string& hostPath) {
  std::error_code ec;
  return std::filesystem::is_regular_file(hostPath, ec);
}

// The save itself; nil when it worked.
Ref<NSError> saveToAlbum(const std::string& devicePath) {
  const std::string hostPath = fdn::toHost(devicePath);
  const std::string name = std::filesystem::path(devicePath).filename().string();
  if (!isRegularFile(hostPath))
    return NSError::errorWithDomain(NSCocoaErrorDomain, kNoSuchFile,
                                    "The file \"" + name + "\" couldn't be saved because there is no such file.");
  // The right is settled only once the file is known to exist, so a wrong path ends before access
  // comes up. Limited access is enough to add a video.
  long right = PHPhotoLibrary::settleAuthorization();
  if (right != PHAuthorizationStatusAuthorized && right != PHAuthorizationStatusLimited)
    return NSError::errorWithDomain(kAssetsLibraryErrorDomain, kAssetsLibraryAccessUserDenied,
                                    "The user has not allowed this app to add to the photo library.");
  std::string why;
  if (!av::isCompatibleWithSavedPhotosAlbum(hostPath, &why))
    return NSError::errorWithDomain(kAssetsLibraryErrorDomain, kAssetsLibraryWriteInvalidData,
                                    "The video \"" + name + "\" cannot be saved to the photo album: " + why);
  fdn::Result<std::string> added = uikit::detail::addVideoToAlbum(hostPath);
  if (!added)
    return NSError::errorWithDomain(kAssetsLibraryErrorDomain, kAssetsLibraryWriteFailed,
                                    "The video \"" + name + "\" could not be saved: " + added.error().message);
  return nullptr;
}

void tellTarget(NSObject* target, SEL selector, NSString* path, NSError* error, void* context) {
  if (!target || !selector) return;
  if (!respondsToSelector(target, selector)) {
    uikit::detail::logLine(uikit::detail::objectName(target) + " does not answer " +
                           sel_getName(selector) + ": the end of a photo album save goes unheard.");
    return;
  }
  msg<void>(target, selector, static_cast<id>(path), static_cast<id>(error), context);
}

}  // namespace

bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(NSString* videoPath) {
  if (!videoPath) return false;
  return av::isCompatibleWithSavedPhotosAlbum(fdn::toHost(videoPath->str()));
}

void UISaveVideoAtPathToSavedPhotosAlbum(NSString* videoPath, id completionTarget,
                                         SEL completionSelector, void* contextInfo) {
  // A null path stays null for the target, while the save treats it as an empty one.
  Ref<NSString> path = videoPath ? make<NSString>(videoPath->str()) : nullptr;
  // Both blocks hold this reference until the target has been told; contextInfo is a bare pointer,
  // so the caller must keep what it points to until then.
  Ref<NSObject> target(completionTarget);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [path, target, completionSelector, contextInfo] {
                   Ref<NSError> error = saveToAlbum(path ? path->str() : "");
                   dispatch_async(dispatch_get_main_queue(), [=] {
                     tellTarget(target, completionSelector, path, error, contextInfo);
                   });
                 });
}
