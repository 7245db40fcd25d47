// NSError: a failure carried as a value: domain, code, a description for
// people and a dictionary of details (userInfo), where an error of URL
// loading keeps the address that failed (NSURLErrorFailingURLErrorKey), out of
// the description: the description may be shown, the address only in its
// shown form (NSURL::shownText).
#pragma once

#include <string>

#include "foundation/NSDictionary.h"
#include "runtime/ClassDef.h"

class NSString;

// Domains used across the platform.
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";

class NSError : public NSObject {
  RT_DECLARE_CLASS(NSError, NSObject)
 public:
  NSError() = default;
  NSError(std::string domain, long code, std::string description, Ref<NSDictionary> userInfo = nullptr)
      : domain_(std::move(domain)), code_(code), description_(std::move(description)), userInfo_(std::move(userInfo)) {}
  static Ref<NSError> errorWithDomain(std::string domain, long code, std::string description,
                                      Ref<NSDictionary> userInfo = nullptr);

  Ref<NSString> domain() const;
  long code() const { return code_; }
  Ref<NSString> localizedDescription() const;
  Ref<NSString> description() const;  // "Error Domain=D Code=N "text""
  Ref<NSDictionary> userInfo() const { return userInfo_; }  // nil when none

  const std::string& text() const { return description_; }
  const std::string& domainText() const { return domain_; }

 private:
  std::string domain_;
  long code_ = 0;
  std::string description_;
  Ref<NSDictionary> userInfo_;
};
