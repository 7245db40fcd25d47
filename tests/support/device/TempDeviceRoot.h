// A fresh device root for a test: a temporary host folder with the device's
// layout, set as the device root while the object lives, and short ways to reach
// the files in it. Fixtures that need more of the device build on it.
//
//   test_device::TempDeviceRoot device("album-device");
//   device.write(device.path("clip.mp4"), bytes);
//   EXPECT_EQ(device.album(), std::vector<std::string>{"IMG_0001.MP4"});
//
// Thread-safety: one per test; the device root is process-wide.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "foundation/core/DevicePath.h"

namespace test_device {

class TempDeviceRoot {
 public:
  // `prefix` names the host folder, so a folder a crashed test left shows whose it was.
  explicit TempDeviceRoot(const std::string& prefix) : folder_(prefix), root_(folder_.path().string()) {
    if (!fdn::device::createLayout(root_)) ADD_FAILURE() << "no device layout in " << root_;
    fdn::setDeviceRoot(root_);
  }
  TempDeviceRoot(const TempDeviceRoot&) = delete;
  TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;
  ~TempDeviceRoot() {
    fdn::setDeviceRoot("/");
  }

  /// The host path of a device path.
  std::string host(const std::string& devicePath) const { return fdn::toHost(devicePath); }
  /// A device path for `name` in the app's tmp folder.
  std::string path(const std::string& name) const { return fdn::device::tmpDir() + "/" + name; }
  /// The device path of the app's Documents folder.
  std::string documents() const { return fdn::device::documentsDir(); }

  /// Writes bytes at a device path and returns it.
  std::string write(const std::string& devicePath, const std::string& bytes) const {
    std::ofstream(host(devicePath), std::ios::binary) << bytes;
    return devicePath;
  }
  bool exists(const std::string& devicePath) const { return std::filesystem::exists(host(devicePath)); }

  /// Names in the photo album, sorted.
  std::vector<std::string> album() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(host(fdn::device::photoAlbumDir()), ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  /// The whole file at a host path; empty when it cannot be read.
  static std::string read(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  test_files::TempFolder folder_;
  std::string root_;
};

}  // namespace test_device
