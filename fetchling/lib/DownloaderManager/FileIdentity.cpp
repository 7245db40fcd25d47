#include "FileIdentity.h"

#include <cctype>

#include "HttpDate.h"
#include "foundation/NSString.h"
#include "net/NSURLResponse.h"

namespace qd {

namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool isWeak(const std::string& etag) { return etag.size() >= 2 && etag[0] == 'W' && etag[1] == '/'; }

// The opaque part: a weak and a strong tag of one version compare equal here.
std::string_view opaque(const std::string& etag) {
  std::string_view v(etag);
  if (isWeak(etag)) v.remove_prefix(2);
  return v;
}

}  // namespace

std::string FileValidators::strong() const {
  if (strongEtag()) return etag;
  return lastModifiedStrong ? lastModified : "";
}

FileValidators FileValidators::strongOnly() const {
  FileValidators out;
  if (strongEtag()) out.etag = etag;
  if (lastModifiedStrong) {
    out.lastModified = lastModified;
    out.lastModifiedStrong = true;
  }
  return out;
}

Version compareVersions(const FileIdentity& probe, const FileIdentity& reply) {
  // A reply must name the probe's strong validator itself: RFC 9110 asks a
  // 206 to carry the ETag a 200 would, so one that names nothing may be of
  // any version (a host the ranges were sent on to, a server that ignores
  // If-Range).
  if (probe.strongEtag()) {
    if (reply.etag.empty()) return Version::Unnamed;
    return reply.etag == probe.etag ? Version::Same : Version::Changed;
  }
  if (probe.lastModifiedStrong) {
    if (!probe.etag.empty() && !reply.etag.empty() && opaque(probe.etag) != opaque(reply.etag)) {
      return Version::Changed;
    }
    if (reply.lastModified.empty()) return Version::Unnamed;
    return reply.lastModified == probe.lastModified ? Version::Same : Version::Changed;
  }
  if (!probe.etag.empty() && !reply.etag.empty()) {
    return opaque(probe.etag) == opaque(reply.etag) ? Version::Same : Version::Changed;
  }
  if (!probe.lastModified.empty() && !reply.lastModified.empty()) {
    return probe.lastModified == reply.lastModified ? Version::Same : Version::Changed;
  }
  return Version::Unknown;
}

FileIdentity identityOf(NSHTTPURLResponse* response) {
  FileIdentity id;
  if (!response) return id;
  auto field = [&](const char* name) { return trimmed(textOf(response->valueForHTTPHeaderField(ns(name)))); };
  id.etag = field("ETag");
  id.lastModified = field("Last-Modified");
  auto modified = parseHttpDate(id.lastModified);
  auto date = parseHttpDate(field("Date"));
  id.lastModifiedStrong = modified && date && *date - *modified >= 1;
  id.rangesRefused = equalsIgnoringCase(field("Accept-Ranges"), "none");
  id.rangesOffered = equalsIgnoringCase(field("Accept-Ranges"), "bytes");
  return id;
}

}  // namespace qd
