// NSURL: an address, parsed into scheme, host, path and query.
//
// URLWithString gives nil for a string that is no valid address: empty, or holding
// a character that may not stand in an address unescaped (a space, a quote, a
// control character, a non-ASCII byte, '%' not followed by two hex digits), or a
// scheme that is malformed. A string without a scheme is a valid relative address.
// File URLs carry device paths: fileURLWithPath("/var/mobile/x.mp4").
#pragma once

#include <string>

#include "runtime/ClassDef.h"

class NSString;

class NSURL : public NSObject {
  RT_DECLARE_CLASS(NSURL, NSObject)
 public:
  NSURL() = default;
  static Ref<NSURL> URLWithString(NSString* s);
  static Ref<NSURL> URLWithString(const std::string& s);
  static Ref<NSURL> fileURLWithPath(NSString* path);
  static Ref<NSURL> fileURLWithPath(const std::string& path);

  Ref<NSString> absoluteString() const;
  Ref<NSString> scheme() const;
  Ref<NSString> host() const;
  Ref<NSString> path() const;   // percent-decoded
  Ref<NSString> query() const;  // nil when none
  Ref<NSString> lastPathComponent() const;
  bool isFileURL() const { return scheme_ == "file"; }
  Ref<NSString> description() const { return absoluteString(); }
  bool isEqual(id other) const;

  const std::string& text() const { return text_; }
  const std::string& pathText() const { return path_; }
  // The address as logs, messages and files may show it: without user,
  // password, query and fragment (fdn::shownAddress).
  std::string shownText() const;

 private:
  bool parse(const std::string& s);
  std::string text_, scheme_, host_, path_, query_;
  bool hasQuery_ = false;
};
