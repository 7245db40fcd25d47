// A fresh simulated device for a test, as test_device::TempDeviceRoot gives it,
// with media made at device paths in it. Header-only, so only tests that link
// Foundation pay for it.
//
//   TempDevice device;
//   std::string video = device.make("video.mp4", av_test::videoRecipe(VideoCodec::H264, Container::MP4));
//   auto asset = make<AVURLAsset>(NSURL::fileURLWithPath(video).get(), nullptr);
//
// Thread-safety: one per test; the device root is process-wide.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "MediaMaker.h"
#include "TempDeviceRoot.h"

namespace av_test {

class TempDevice : public test_device::TempDeviceRoot {
 public:
  TempDevice() : TempDeviceRoot("av-device") {}

  /// Makes media at path(name) and returns that device path; fails the test and
  /// returns "" when it cannot.
  std::string make(const std::string& name, const test_media::MediaRecipe& recipe) const {
    const av::Status made = test_media::makeMedia(host(path(name)), recipe);
    if (!made) ADD_FAILURE() << "cannot make " << name << ": " << made.error().message;
    return made ? path(name) : std::string();
  }
};

}  // namespace av_test
