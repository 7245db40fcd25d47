/*
 * Loads the engine once and publishes its table through an atomic pointer. After that engine()
 * reads the pointer without locking, while loading and sink changes share one lock, so a sink set
 * during a load is not lost.
 */
#include "av/engine/detail/EngineLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace av::detail {
namespace {

struct EngineState {
  std::mutex lock;
  std::atomic<const EngineEntries*> entries{nullptr};
  // Set before the one attempt, so a failed load is not repeated and later calls get the stored
  // error.
  bool tried = false;
  std::string error;
  LibavMessageSink sink = nullptr;
};

EngineState& state() {
  static EngineState s;
  return s;
}

// Beside this library, not wherever the search path points: the engine is
// built with its front, and a program may hold only one of each.
std::string enginePath() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&enginePath), &self) && self.dli_fname) {
    const std::string front = self.dli_fname;
    const size_t slash = front.rfind('/');
    // The slash is kept: /opt/app/libav_engine.so gives /opt/app/ followed by the engine's file
    // name.
    if (slash != std::string::npos) return front.substr(0, slash + 1) + MEDIA_ENGINE_FILE;
  }
  return MEDIA_ENGINE_FILE;
}

std::string load(const EngineEntries*& out) {
  const std::string path = enginePath();
  // RTLD_NOW makes an unresolved symbol fail here instead of in a later call; RTLD_LOCAL keeps the
  // engine's symbols out of other libraries' lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return "the media engine cannot be loaded: " + std::string(why ? why : path);
  }
  using EntriesFn = const EngineEntries* (*)();
  auto entriesOf = reinterpret_cast<EntriesFn>(dlsym(handle, "media_engine_entries"));
  const EngineEntries* entries = entriesOf ? entriesOf() : nullptr;
  if (!entries) return "the media engine " + path + " has no entry table";
  // The version is the first field, so it is checked before any entry is called.
  if (entries->version != kEngineEntriesVersion) {
    return "the media engine " + path + " is of another build (entries version " +
           std::to_string(entries->version) + ", expected " + std::to_string(kEngineEntriesVersion) + ")";
  }
  out = entries;
  return {};
}

}  // namespace

Result<const EngineEntries*> engine() {
  EngineState& s = state();
  if (const EngineEntries* loaded = s.entries.load(std::memory_order_acquire)) return loaded;
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.tried) {
    s.tried = true;
    const EngineEntries* entries = nullptr;
    s.error = load(entries);
    if (entries) {
      // Comes before the store, so no caller reaches the engine ahead of its sink.
      entries->setMessageSink(s.sink);
      s.entries.store(entries, std::memory_order_release);
    }
  }
  // Also serves a thread that waited on the lock while another one loaded the engine.
  if (const EngineEntries* loaded = s.entries.load(std::memory_order_acquire)) return loaded;
  return Error{ErrorCode::EngineUnavailable, s.error};
}

void keepMessageSink(LibavMessageSink sink) {
  EngineState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.sink = sink;
  if (const EngineEntries* loaded = s.entries.load(std::memory_order_acquire)) loaded->setMessageSink(sink);
}

}  // namespace av::detail
