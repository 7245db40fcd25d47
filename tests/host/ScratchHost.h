// Test set-up for the host's classes: a scratch device root for the whole test
// program (so the platform's log lines and settings stay off the machine's own
// folders) and small catalog entries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "catalog/Catalog.h"
#include "foundation/DeviceSettings.h"
#include "foundation/core/DevicePath.h"

namespace host::testing {

// A fresh temporary folder, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() : folder_("host-test"), path_(folder_.path().string()) {}
  const std::string& path() const { return path_; }

 private:
  test_files::TempFolder folder_;
  std::string path_;
};

class ScratchDeviceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fdn::setDeviceRoot(folder_.path());
    fdn::DeviceSettings::reset();
  }
  void TearDown() override { fdn::setDeviceRoot("/"); }

 private:
  TempFolder folder_;
};

inline CatalogFormat format(int itag, std::string url, std::string mime,
                            std::optional<std::string> label = std::nullopt) {
  CatalogFormat f;
  f.itag = itag;
  f.url = std::move(url);
  f.mimeType = std::move(mime);
  f.qualityLabel = std::move(label);
  return f;
}

// A video with one audio format (140) and two video formats, one unlabelled.
inline CatalogVideo sampleVideo(std::string id, PlayerKind player = PlayerKind::Ham) {
  CatalogVideo v;
  v.id = std::move(id);
  v.title = "Sample " + v.id;
  v.duration = 75.5;
  v.player = player;
  v.audio = {format(140, "http://127.0.0.1:1/" + v.id + ".m4a", "audio/mp4")};
  v.audio[0].bitrate = 128000;
  v.video = {format(137, "http://127.0.0.1:1/" + v.id + "-1080.mp4", "video/mp4", "1080p"),
             format(160, "http://127.0.0.1:1/" + v.id + "-144.webm", "video/webm")};
  return v;
}

}  // namespace host::testing
