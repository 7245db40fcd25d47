// PHPhotoLibrary: the app's right to the device's photo library.
//
// The right is the device setting "PhotoAuthorizationStatus" (foundation's
// DeviceSettings). While it is not determined, a request asks the user, whose
// answer is the setting "PhotoAuthorizationAnswer"; the answer is kept as the
// status from then on, so the user is asked once. An answer of "not determined"
// (the user closed the prompt) keeps nothing.
//
//   PHPhotoLibrary::requestAuthorization(block([](long status) {
//     if (status == PHAuthorizationStatusAuthorized) save();
//   }).get());
//
// The handler runs once, later, on a worker thread (the library's own queue),
// never inside the call. Thread-safety: any thread.
#pragma once

#include "runtime/Block.h"
#include "runtime/ClassDef.h"

inline constexpr long PHAuthorizationStatusNotDetermined = 0;
inline constexpr long PHAuthorizationStatusRestricted = 1;
inline constexpr long PHAuthorizationStatusDenied = 2;
inline constexpr long PHAuthorizationStatusAuthorized = 3;
inline constexpr long PHAuthorizationStatusLimited = 4;

class PHPhotoLibrary : public NSObject {
  RT_DECLARE_CLASS(PHPhotoLibrary, NSObject)
 public:
  using Handler = Block<void(long)>;

  static long authorizationStatus();
  static void requestAuthorization(Handler* handler);
  // The status after asking the user if nobody has yet: what a request
  // delivers, here at once on the calling thread.
  static long settleAuthorization();
};
