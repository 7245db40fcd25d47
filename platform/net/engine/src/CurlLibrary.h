// libcurl, loaded when the first session starts instead of with the program.
//
// libcurl brings some thirty libraries of its own (TLS, Kerberos, LDAP, IDN, ...);
// loading them is most of what a process that links the URL sessions pays at its
// start, and most such processes fetch nothing for a long while, if ever. So the
// engine reaches libcurl through this table, filled once by ensure_curl_global()
// (CurlGlobal.h), and every call below that point may use curl().
//
// Thread-safety: loading happens once, under std::call_once; the table is
// read-only afterwards.
#pragma once

#include <curl/curl.h>

#include <string>

namespace net::detail {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_setopt) multi_setopt = nullptr;
  decltype(&::curl_multi_strerror) multi_strerror = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_free) free = nullptr;
};

// Loads libcurl the first time; null when it cannot be loaded, with `error`
// saying why.
const CurlLibrary* load_curl_library(std::string& error);

// The loaded library. Only after load_curl_library() has succeeded.
const CurlLibrary& curl();

}  // namespace net::detail
