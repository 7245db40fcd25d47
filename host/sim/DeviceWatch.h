// The device as the page sees it: on the main run loop, once a frame (30 times
// a second), whether the screen, the overlay's progress or the album changed;
// when so, a new picture and description go to the page state.
//
// The description is JSON:
//   {"version": 3, "width": 390, "height": 844, "scale": 2, "changedAt": 1.7e12,
//    "targets": [{"kind": "sheet", "title": "Download video", "enabled": true,
//                 "x": 8, "y": 696, "w": 374, "h": 57}],
//    "progress": 0.5,                       (null without an overlay on show)
//    "album": [{"name": "IMG_0001.MP4", "bytes": 11403973}],
//    "text": "+---...\n| Host ...|\n..."}         (the text screen, for the picture's alt)
// "changedAt" is when the change was seen, in milliseconds of the system clock
// since 1970, so that a page on the same machine can tell how late it shows it.
//
// Main thread only; the page state it feeds is for any thread.
#pragma once

#include <memory>
#include <string>

#include "foundation/NSTimer.h"
#include "sim/PageState.h"

namespace host::sim {

class DeviceWatch {
 public:
  explicit DeviceWatch(std::shared_ptr<PageState> state);
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  // Looks now, without waiting for the next frame (after an action of the page).
  void checkNow();

 private:
  std::shared_ptr<PageState> state_;
  std::string seen_;     // what the last frame showed, in short
  std::string failure_;  // why the last picture could not be made, if it could not
  Ref<NSTimer> timer_;
};

}  // namespace host::sim
