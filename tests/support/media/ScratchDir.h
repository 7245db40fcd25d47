// A fresh directory per test, removed with everything in it afterwards, and the
// media the test makes in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MediaMaker.h"
#include "TempFolder.h"

namespace av_test {

class ScratchDir {
 public:
  ScratchDir();

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  /// Writes `bytes` to a new file `name` and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  test_files::TempFolder folder_;
};

/// Makes `name` in `dir` from `recipe`; fails the calling test (fatally) if it cannot.
std::string makeOrFail(const ScratchDir& dir, const std::string& name, const test_media::MediaRecipe& recipe);

/// A recipe with one video track.
test_media::MediaRecipe videoRecipe(test_media::VideoCodec codec, test_media::Container container,
                                double seconds = 2.0, int bFrames = 0);
/// A recipe with one audio track.
test_media::MediaRecipe audioRecipe(test_media::AudioCodec codec, test_media::Container container,
                                double seconds = 2.0);

/// Contents of a file ("" when missing).
std::string readAll(const std::string& path);

/// Silences libav*'s console chatter for the test program.
void quietLibav();

}  // namespace av_test
