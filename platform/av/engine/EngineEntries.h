// The table through which the engine's front (libav_engine.so, which every user
// of the engine links) calls the engine itself (libmedia_engine.so, the one
// library of the project that links FFmpeg's libraries).
//
// The engine is loaded at its first use, not with the program: a program that
// never opens a media file (a tool asked for --help, the host at start) loads
// none of the system's media libraries and the ~130 libraries they bring. The
// engine exports one symbol, media_engine_entries(), which hands out this table.
//
// Both sides are built together from this header, so an entry may take C++
// types. To add an entry: add a field at the end, fill it in
// detail/EngineEntries.cpp, and bump kEngineEntriesVersion, so that a stale
// engine beside a newer front is refused instead of called.
//
// Thread-safety: the table is constant; each entry says what it allows.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "av/engine/Error.h"
#include "av/engine/Exporter.h"
#include "av/engine/LibavMessages.h"
#include "av/engine/MediaInfo.h"

namespace av::detail {

/// The outcome of one attempt at writing an export.
struct Attempt {
  Status status;
  /// The reserved index room proved too small; the file was removed.
  bool roomTooSmall = false;
  /// The index was moved afterwards instead of reserved for (the slow path).
  bool movedIndex = false;
};

inline constexpr uint32_t kEngineEntriesVersion = 1;

struct EngineEntries {
  /// kEngineEntriesVersion of the engine that filled the table.
  uint32_t version;
  /// MediaProbe::open: the file's container and tracks. Any thread.
  Result<MediaInfo> (*probe)(const std::string& path);
  /// One attempt at `request`: `optimize` asks for the index ahead of the media
  /// data, `reserve` for doing that in one pass with reserved room. One thread
  /// per request; `cancelled` and `progress` may be read and set from others.
  Attempt (*exportAttempt)(const ExportRequest& request, const std::atomic<bool>& cancelled,
                           std::atomic<float>& progress, bool optimize, bool reserve);
  /// Where the media libraries' messages go from now on (null: nowhere). Any thread.
  void (*setMessageSink)(LibavMessageSink sink);
};

}  // namespace av::detail

/// The engine's one exported symbol.
extern "C" const av::detail::EngineEntries* media_engine_entries();
