// A fresh device root per test: a temporary host folder set as the device
// root for the test's lifetime, with the device settings reset around it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TempFolder.h"
#include "foundation/DeviceSettings.h"
#include "foundation/core/DevicePath.h"

class ScratchDevice {
 public:
  ScratchDevice() : folder_("fdn2-device"), root_(folder_.path().string()) {
    fdn::setDeviceRoot(root_);
    fdn::DeviceSettings::reset();
  }
  ScratchDevice(const ScratchDevice&) = delete;
  ScratchDevice& operator=(const ScratchDevice&) = delete;
  ~ScratchDevice() {
    fdn::setDeviceRoot("/");
    fdn::DeviceSettings::reset();
  }

  const std::string& root() const { return root_; }
  /// The host path of a device path.
  std::string host(const std::string& devicePath) const { return fdn::toHost(devicePath); }

  /// Writes bytes at a device path, making its folders.
  void write(const std::string& devicePath, const std::string& bytes) const {
    std::filesystem::path p = host(devicePath);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  std::string read(const std::string& devicePath) const {
    std::ifstream in(host(devicePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& devicePath) const {
    return std::filesystem::exists(host(devicePath));
  }

 private:
  test_files::TempFolder folder_;
  std::string root_;
};
