/*
 * Moves finished media files between a test's own path and the folder named by TEST_MEDIA_CACHE,
 * under a name built from the recipe. Both directions copy to a staging name in the destination's
 * own folder and then rename, so a reader meets a whole file or none. With no folder set, a lookup
 * misses and a store does nothing.
 */
#include "MediaCache.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace test_media {
namespace {

namespace fs = std::filesystem;

// The folder, or empty when the run keeps nothing.
fs::path cacheDir() {
  const char* dir = std::getenv("TEST_MEDIA_CACHE");
  // A variable set to the empty string counts as unset.
  return dir && *dir ? fs::path(dir) : fs::path();
}

// A name no other writer picks: this process, and a count within it.
fs::path stagingName(const fs::path& dir, const std::string& key) {
  static std::atomic<unsigned> count{0};
  return dir / (key + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
}

}  // namespace

std::string recipeKey(const MediaRecipe& recipe) {
  std::ostringstream key;
  // Seventeen significant digits tell any two doubles apart; 0.2 is written as
  // 0.20000000000000001. A track that is not in the recipe leaves its part out of the key.
  key << std::setprecision(17) << containerName(recipe.container) << "-" << recipe.seconds << "s";
  if (const auto& v = recipe.video) {
    key << "-" << videoCodecName(v->codec) << "-" << v->width << "x" << v->height << "-" << v->fps << "fps-b"
        << v->bFrames;
  }
  if (const auto& a = recipe.audio) {
    key << "-" << audioCodecName(a->codec) << "-" << a->sampleRate << "hz-" << a->channels << "ch";
  }
  key << "-lavf" << avformat_version() << "-lavc" << avcodec_version() << "-lavu" << avutil_version();
  return key.str();
}

bool copyKeptMedia(const std::string& key, const std::string& path) {
  const fs::path dir = cacheDir();
  if (dir.empty()) return false;
  std::error_code ec;
  const fs::path kept = dir / key;
  if (!fs::is_regular_file(kept, ec)) return false;
  // Copied beside the target and renamed over it, so that a failed copy leaves
  // the target as it was.
  const fs::path target(path);
  // Staged in the target's folder because a rename is atomic only within one file system.
  const fs::path staged = stagingName(target.parent_path(), target.filename().string());
  if (!fs::copy_file(kept, staged, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(staged, ec);
    return false;
  }
  fs::rename(staged, target, ec);
  if (ec) {
    fs::remove(staged, ec);
    return false;
  }
  return true;
}

void keepMedia(const std::string& key, const std::string& path) {
  const fs::path dir = cacheDir();
  if (dir.empty()) return;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path staged = stagingName(dir, key);
  // The rename replaces a file that another process kept under the same key in the meantime.
  if (fs::copy_file(path, staged, fs::copy_options::overwrite_existing, ec)) fs::rename(staged, dir / key, ec);
  if (ec) fs::remove(staged, ec);
}

}  // namespace test_media
