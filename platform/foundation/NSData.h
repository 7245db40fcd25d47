// NSData: an immutable run of bytes. Files are named by device paths.
#pragma once

#include <string>
#include <vector>

#include "runtime/ClassDef.h"

class NSURL;
class NSString;

class NSData : public NSObject {
  RT_DECLARE_CLASS(NSData, NSObject)
 public:
  NSData() = default;
  explicit NSData(std::string bytes) : bytes_(std::move(bytes)) {}
  static Ref<NSData> dataWithBytes(const void* p, size_t n);
  // The whole file of a file URL; nil when it cannot be read (or the URL is no file URL).
  static Ref<NSData> dataWithContentsOfURL(NSURL* url);
  static Ref<NSData> dataWithContentsOfFile(NSString* devicePath);

  unsigned long length() const { return bytes_.size(); }
  const void* bytes() const { return bytes_.data(); }
  const std::string& contents() const { return bytes_; }
  bool writeToFile(NSString* devicePath, bool atomically) const;

 private:
  std::string bytes_;
};
