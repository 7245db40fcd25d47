// A fresh simulated device for a test: a temporary device root with the device's
// folders, set for the test's lifetime, and media made at device paths in it.
// Header-only, so only tests that link Foundation pay for it.
//
//   TempDevice device;
//   std::string video = device.make("video.mp4", av_test::videoRecipe(VideoCodec::H264, Container::MP4));
//   auto asset = make<AVURLAsset>(NSURL::fileURLWithPath(video).get(), nullptr);
//
// Thread-safety: one per test; the device root is process-wide.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MediaMaker.h"
#include "foundation/core/DevicePath.h"

namespace av_test {

class TempDevice {
 public:
  TempDevice() {
    std::string pattern = (std::filesystem::temp_directory_path() / "av-device-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    if (auto made = fdn::device::createLayout(root_); !made) ADD_FAILURE() << "cannot lay out the device";
    fdn::setDeviceRoot(root_);
  }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;
  ~TempDevice() {
    fdn::setDeviceRoot("/");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  /// The host path of a device path.
  std::string host(const std::string& devicePath) const { return fdn::toHost(devicePath); }
  /// A device path for `name` in the app's tmp folder.
  std::string path(const std::string& name) const { return fdn::device::tmpDir() + "/" + name; }
  /// The device path of the app's Documents folder.
  std::string documents() const { return fdn::device::documentsDir(); }

  /// Makes media at path(name) and returns that device path; fails the test and
  /// returns "" when it cannot.
  std::string make(const std::string& name, const test_media::MediaRecipe& recipe) const {
    const av::Status made = test_media::makeMedia(host(path(name)), recipe);
    if (!made) ADD_FAILURE() << "cannot make " << name << ": " << made.error().message;
    return made ? path(name) : std::string();
  }
  /// Writes bytes at a device path and returns it.
  std::string write(const std::string& devicePath, const std::string& bytes) const {
    std::ofstream(host(devicePath), std::ios::binary) << bytes;
    return devicePath;
  }
  bool exists(const std::string& devicePath) const { return std::filesystem::exists(host(devicePath)); }

 private:
  std::string root_;
};

}  // namespace av_test
