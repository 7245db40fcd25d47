// Saving videos to the device's photo album.
//
// UIVideoAtPathIsCompatibleWithSavedPhotosAlbum really opens the file: the album
// takes an MP4/MOV file with a video track, all video H.264 or HEVC and all
// audio AAC. UISaveVideoAtPathToSavedPhotosAlbum copies such a file into the
// album (DCIM/100APPLE/IMG_NNNN.MP4, the next free number) on a worker thread,
// then sends the target, on the main thread,
//
//   - (void)video:(NSString*)path didFinishSavingWithError:(NSError*)error
//        contextInfo:(void*)context;
//
// (any selector of that shape), with the path it was given, nil or the error,
// and the context. Errors: no such file, a file the album cannot play, no right
// to add to the photo library (denied or restricted; a user not yet asked is
// asked), a copy that failed. The target is kept alive until it has been told.
// Paths are device paths. Any thread.
#pragma once

#include "runtime/Types.h"

class NSString;

bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(NSString* videoPath);

void UISaveVideoAtPathToSavedPhotosAlbum(NSString* videoPath, id completionTarget,
                                         SEL completionSelector, void* contextInfo);

// Error domain and codes of a refused save, as the platform reports them.
inline constexpr const char* kAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";
inline constexpr long kAssetsLibraryWriteInvalidData = -3302;
inline constexpr long kAssetsLibraryAccessUserDenied = -3311;
inline constexpr long kAssetsLibraryWriteFailed = -3300;
