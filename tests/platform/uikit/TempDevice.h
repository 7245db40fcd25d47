// The device root of a uikit test. Device settings are cached per process and a
// test may override them, so they are forgotten when the device comes and when
// it goes: no setting of one test reaches the next.
#pragma once

#include "TempDeviceRoot.h"
#include "foundation/DeviceSettings.h"

class TempDevice : public test_device::TempDeviceRoot {
 public:
  TempDevice() : TempDeviceRoot("uikit-device") { fdn::DeviceSettings::reset(); }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;
  ~TempDevice() { fdn::DeviceSettings::reset(); }
};
