// NSError: a failure carried as a value: domain, code and a description for people.
#pragma once

#include <string>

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
  NSError(std::string domain, long code, std::string description)
      : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}
  static Ref<NSError> errorWithDomain(std::string domain, long code, std::string description);

  Ref<NSString> domain() const;
  long code() const { return code_; }
  Ref<NSString> localizedDescription() const;
  Ref<NSString> description() const;  // "Error Domain=D Code=N "text""

  const std::string& text() const { return description_; }
  const std::string& domainText() const { return domain_; }

 private:
  std::string domain_;
  long code_ = 0;
  std::string description_;
};
