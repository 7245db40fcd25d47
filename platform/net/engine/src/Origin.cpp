/*
 * Reduces a URL to scheme, host and port with libcurl's URL parser, so that URLs differing only in
 * path or query give the same key.
 */
#include "Origin.h"

#include "CurlLibrary.h"

#include <memory>

namespace net::detail {

namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl().url_cleanup(u); }
};

std::string part(CURLU* url, CURLUPart which, unsigned flags) {
  char* text = nullptr;
  if (curl().url_get(url, which, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl().free(text);
  return out;
}

}  // namespace

Origin origin_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> parsed(curl().url());
  if (!parsed || curl().url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {url, false};
  std::string scheme = part(parsed.get(), CURLUPART_SCHEME, 0);
  std::string host = part(parsed.get(), CURLUPART_HOST, 0);
  std::string port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return {scheme + "://" + host + ":" + port, scheme == "https"};
}

}  // namespace net::detail
