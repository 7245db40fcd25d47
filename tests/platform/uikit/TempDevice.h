// A fresh device root for a test: a temporary host folder with the device's
// layout, set as the device root while the object lives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/DeviceSettings.h"
#include "foundation/core/DevicePath.h"

class TempDevice {
 public:
  TempDevice() {
    std::string pattern = (std::filesystem::temp_directory_path() / "uikit-device-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    if (!fdn::device::createLayout(root_)) ADD_FAILURE() << "no device layout in " << root_;
    fdn::setDeviceRoot(root_);
    fdn::DeviceSettings::reset();
  }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;
  ~TempDevice() {
    fdn::setDeviceRoot("/");
    fdn::DeviceSettings::reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::string host(const std::string& devicePath) const { return fdn::toHost(devicePath); }

  // Names in the photo album, sorted.
  std::vector<std::string> album() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(host(fdn::device::photoAlbumDir()), ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string read(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string root_;
};
