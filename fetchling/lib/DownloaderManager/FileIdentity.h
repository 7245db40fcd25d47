// What the length probe learnt about a remote file: its total and the
// validators that tell one version of it from another. Every range asks
// If-Range with them, and a reply counts only if it names the same version;
// nothing is stitched from two versions of a file.
//
//   qd::FileIdentity probe = qd::identityOf(headReply);   // ETag, Last-Modified, Accept-Ranges
//   probe.total = 26214400;
//   if (auto v = probe.ifRange(); !v.empty()) request->setValue(ns(v), ns("If-Range"));
//   qd::compareVersions(probe, qd::identityOf(rangeReply));   // Same, Changed or Unknown
//
// Thread-safety: values and pure functions.
#pragma once

#include <string>

class NSHTTPURLResponse;

namespace qd {

struct FileIdentity {
  long long total = -1;        // bytes; -1 while unknown
  std::string etag;            // as the server sent it (quotes, and "W/" for a weak one); "" when none
  std::string lastModified;    // as the server sent it; "" when none
  bool rangesRefused = false;  // "Accept-Ranges: none", or a 200 to a ranged GET
  bool rangesOffered = false;  // "Accept-Ranges: bytes", or a 206 to a ranged GET

  bool hasValidator() const { return !etag.empty() || !lastModified.empty(); }
  // The value for If-Range: a strong ETag, else Last-Modified, else "" (a
  // weak ETag never matches there, so every range would come back whole).
  std::string ifRange() const;
};

enum class Version {
  Same,     // a validator both carry is equal
  Changed,  // an ETag both carry differs, or, without ETags on both, a Last-Modified both carry
  Unknown,  // they share no validator: nothing can be told
};

Version compareVersions(const FileIdentity& probe, const FileIdentity& reply);

// The validators and the Accept-Ranges verdict of a reply; total stays -1.
FileIdentity identityOf(NSHTTPURLResponse* response);

}  // namespace qd
