/*
 * Fills a test's own folder, with plain bytes through write and with encoded media through
 * makeOrFail, and builds the small recipes for the latter. A failed encode is recorded against the
 * running test.
 */
#include "ScratchDir.h"

#include <fstream>
#include <sstream>

extern "C" {
#include <libavutil/log.h>
}

namespace av_test {

ScratchDir::ScratchDir() : folder_("av-test") {}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path(name), std::ios::binary) << bytes;
  return path(name);
}

std::string makeOrFail(const ScratchDir& dir, const std::string& name, const test_media::MediaRecipe& recipe) {
  const std::string p = dir.path(name);
  const av::Status made = test_media::makeMedia(p, recipe);
  if (!made) ADD_FAILURE() << "cannot make " << name << ": " << made.error().message;
  return made ? p : std::string();
}

test_media::MediaRecipe videoRecipe(test_media::VideoCodec codec, test_media::Container container, double seconds,
                                int bFrames) {
  test_media::MediaRecipe s;
  s.container = container;
  s.seconds = seconds;
  s.video = test_media::VideoRecipe{codec, 160, 120, 25, bFrames};
  return s;
}

test_media::MediaRecipe audioRecipe(test_media::AudioCodec codec, test_media::Container container, double seconds) {
  test_media::MediaRecipe s;
  s.container = container;
  s.seconds = seconds;
  // libopus does not take 44100 Hz, so the recipe asks for the rate the track will really have.
  s.audio = test_media::AudioRecipe{codec, codec == test_media::AudioCodec::Opus ? 48000 : 44100, 2};
  return s;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that did not open inserts nothing and leaves the string empty.
  s << in.rdbuf();
  return s.str();
}

// The level is global to the process and hides errors as well.
void quietLibav() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace av_test
