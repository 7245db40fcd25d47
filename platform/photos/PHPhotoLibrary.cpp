/*
 * Reads and settles the photo permission kept in the device settings, with requests settled on a
 * global dispatch queue.
 */
#include "photos/PHPhotoLibrary.h"

#include <mutex>

#include "foundation/DeviceSettings.h"
#include "foundation/Dispatch.h"

RT_DEFINE_CLASS(PHPhotoLibrary) {}

long PHPhotoLibrary::authorizationStatus() {
  return fdn::DeviceSettings::photoAuthorizationStatus();
}

long PHPhotoLibrary::settleAuthorization() {
  // One prompt at a time: two requests racing see one answer.
  static std::mutex prompt;
  std::lock_guard lock(prompt);
  // Read under the lock, so that a request that waited here finds the answer the earlier one
  // stored.
  long status = authorizationStatus();
  if (status != PHAuthorizationStatusNotDetermined) return status;
  long answer = fdn::DeviceSettings::photoAuthorizationAnswer();
  if (answer != PHAuthorizationStatusNotDetermined)
    fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus,
                             fdn::Value(static_cast<int64_t>(answer)));
  return answer;
}

void PHPhotoLibrary::requestAuthorization(Handler* handler) {
  // The Ref keeps the handler alive until the queued work has called it, after this function has
  // returned.
  Ref<Handler> keep(handler);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [keep] {
    long status = settleAuthorization();
    callBlock(keep.get(), status);
  });
}
