// Made media kept by recipe in a folder shared by every test program of a run,
// so that each recipe is encoded once per run instead of once per test. The
// folder is named by TEST_MEDIA_CACHE; without it every file is encoded.
//
// What is kept is keyed by everything that decides the bytes (the recipe and
// the versions of the libav libraries), not by the maker's own code: whoever
// sets the folder empties it when that code may have changed (scripts/test
// starts every run with an empty one).
//
// Thread-safety: any thread, any number of processes; a file enters the folder
// whole, by rename, or not at all.
#pragma once

#include <string>

#include "MediaMaker.h"

namespace test_media {

/// The name a file of `recipe` is kept under.
std::string recipeKey(const MediaRecipe& recipe);

/// Copies the kept file of `key` to `path`, replacing it; false when there is
/// none (or no folder) or the copy fails, with `path` then left as it was.
bool copyKeptMedia(const std::string& key, const std::string& path);

/// Keeps a copy of the finished file at `path` under `key`. A failure only
/// means the next test encodes again, so it is not reported.
void keepMedia(const std::string& key, const std::string& path);

}  // namespace test_media
