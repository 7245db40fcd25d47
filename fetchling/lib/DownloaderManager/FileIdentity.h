// What the length probe learnt about a remote file: its total and the
// validators that tell one version of it from another. Every range asks
// If-Range with the strong one, and a reply counts only if it names that
// same one; nothing is stitched from two versions of a file.
//
//   qd::FileIdentity probe = qd::identityOf(headReply);   // ETag, Last-Modified, Date, Accept-Ranges
//   probe.total = 26214400;
//   if (auto v = probe.ifRange(); !v.empty()) request->setValue(ns(v), ns("If-Range"));
//   qd::compareVersions(probe, qd::identityOf(rangeReply));   // Same, Changed, Unnamed or Unknown
//
// A validator is strong when it names these very bytes: an ETag without
// "W/", or a Last-Modified at least a second older than the Date of the reply
// that carried it (a file changed twice within one second keeps its date).
// Only a strong one is used to stitch pieces or to resume.
//
// Thread-safety: values and pure functions.
#pragma once

#include <string>

class NSHTTPURLResponse;

namespace qd {

// The validators of one version of a file, as a reply named them.
struct FileValidators {
  std::string etag;                 // as sent (quotes, and "W/" for a weak one); "" when none
  std::string lastModified;         // as sent; "" when none
  bool lastModifiedStrong = false;  // the reply's Date was at least a second later

  bool strongEtag() const { return !etag.empty() && !etag.starts_with("W/"); }
  // The one validator that proves a reply is of this very file: the strong
  // ETag, else a strong Last-Modified; "" when there is none.
  std::string strong() const;
  bool proveSameFile() const { return !strong().empty(); }
  // Only what is strong: what a state file may keep and a resume compare.
  FileValidators strongOnly() const;
};

struct FileIdentity : FileValidators {
  long long total = -1;        // bytes; -1 while unknown
  bool rangesRefused = false;  // "Accept-Ranges: none", or a 200 to a ranged GET
  bool rangesOffered = false;  // "Accept-Ranges: bytes", or a 206 to a ranged GET
  bool rangesProven = false;   // a reply to a ranged GET was a 206

  bool hasValidator() const { return !etag.empty() || !lastModified.empty(); }
  // The value for If-Range: the strong validator, or "" (a weak ETag never
  // matches there, and a weak date may name two versions).
  std::string ifRange() const { return strong(); }
};

enum class Version {
  Same,     // the reply names the probe's strong validator, or, without one, an equal validator
  Changed,  // a validator both carry differs
  Unnamed,  // the probe has a strong validator and the reply does not name it
  Unknown,  // neither has a strong validator and they share none: nothing can be told
};

Version compareVersions(const FileIdentity& probe, const FileIdentity& reply);

// The validators and the Accept-Ranges verdict of a reply; total stays -1.
FileIdentity identityOf(NSHTTPURLResponse* response);

}  // namespace qd
