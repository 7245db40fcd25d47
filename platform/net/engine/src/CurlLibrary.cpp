/*
 * Opens the libcurl shared library at run time and fills a table of function pointers from it.
 * Both public functions go through loaded(), which does the work on first use and keeps the
 * outcome, good or bad, for the life of the process. load_curl_library() reports a failure,
 * whereas curl() treats it as a programming error.
 */
#include "CurlLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace net::detail {
namespace {

struct Loaded {
  CurlLibrary library;
  bool ok = false;
  std::string error;
};

// Fn is deduced from the slot, so each pointer gets the type declared in curl.h. Only the first
// missing name is recorded; later misses leave error as it is.
template <typename Fn>
bool bind(void* handle, const char* name, Fn& slot, std::string& error) {
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!slot && error.empty()) error = std::string(NET_CURL_LIBRARY " has no ") + name;
  return slot != nullptr;
}

void load(Loaded& out) {
  // Loaded for good: libcurl's global state lives until the process ends.
  void* handle = dlopen(NET_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    out.error = std::string("cannot load " NET_CURL_LIBRARY ": ") + (why ? why : "unknown error");
    return;
  }
  CurlLibrary& c = out.library;
  std::string& e = out.error;
  bool ok = bind(handle, "curl_global_init", c.global_init, e);
  // &= does not short-circuit, so every symbol is looked up even after a miss, and a single miss
  // makes the whole table unusable.
  ok &= bind(handle, "curl_easy_strerror", c.easy_strerror, e);
  ok &= bind(handle, "curl_easy_init", c.easy_init, e);
  ok &= bind(handle, "curl_easy_cleanup", c.easy_cleanup, e);
  ok &= bind(handle, "curl_easy_setopt", c.easy_setopt, e);
  ok &= bind(handle, "curl_easy_getinfo", c.easy_getinfo, e);
  ok &= bind(handle, "curl_slist_append", c.slist_append, e);
  ok &= bind(handle, "curl_slist_free_all", c.slist_free_all, e);
  ok &= bind(handle, "curl_multi_init", c.multi_init, e);
  ok &= bind(handle, "curl_multi_cleanup", c.multi_cleanup, e);
  ok &= bind(handle, "curl_multi_setopt", c.multi_setopt, e);
  ok &= bind(handle, "curl_multi_strerror", c.multi_strerror, e);
  ok &= bind(handle, "curl_multi_add_handle", c.multi_add_handle, e);
  ok &= bind(handle, "curl_multi_remove_handle", c.multi_remove_handle, e);
  ok &= bind(handle, "curl_multi_perform", c.multi_perform, e);
  ok &= bind(handle, "curl_multi_poll", c.multi_poll, e);
  ok &= bind(handle, "curl_multi_wakeup", c.multi_wakeup, e);
  ok &= bind(handle, "curl_multi_info_read", c.multi_info_read, e);
  ok &= bind(handle, "curl_url", c.url, e);
  ok &= bind(handle, "curl_url_cleanup", c.url_cleanup, e);
  ok &= bind(handle, "curl_url_set", c.url_set, e);
  ok &= bind(handle, "curl_url_get", c.url_get, e);
  ok &= bind(handle, "curl_free", c.free, e);
  out.ok = ok;
}

Loaded& loaded() {
  static Loaded state;
  static std::once_flag once;
  // Threads arriving during the first load wait here until it has finished, so none sees a
  // half-filled table.
  std::call_once(once, [] { load(state); });
  return state;
}

}  // namespace

const CurlLibrary* load_curl_library(std::string& error) {
  Loaded& state = loaded();
  if (!state.ok) {
    error = state.error;
    return nullptr;
  }
  return &state.library;
}

const CurlLibrary& curl() {
  Loaded& state = loaded();
  if (!state.ok) std::abort();  // a caller skipped ensure_curl_global()
  return state.library;
}

}  // namespace net::detail
