// NSURLResponse and NSHTTPURLResponse: the final reply of a task, after any
// redirects were followed.
//
//   auto http = kindCast<NSHTTPURLResponse>(task->response());
//   if (http && http->statusCode() == 206) ...
//   Ref<NSObject> range = http->allHeaderFields()->objectForKey("content-range");
//
// allHeaderFields finds a field without regard to case; a field that came
// several times holds its values joined with ", ".
//
// Thread-safety: immutable once made; share freely.
#pragma once

#include <string>

#include "runtime/ClassDef.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"


class NSURLResponse : public NSObject {
  RT_DECLARE_CLASS(NSURLResponse, NSObject)

 public:
  NSURLResponse() = default;
  NSURLResponse(NSURL* url, long long expectedContentLength);

  Ref<NSURL> URL() const { return url_; }
  // The reply's Content-Length, -1 when it states none.
  long long expectedContentLength() const { return expected_; }

 private:
  Ref<NSURL> url_;
  long long expected_ = -1;
};

class NSHTTPURLResponse : public NSURLResponse {
  RT_DECLARE_CLASS(NSHTTPURLResponse, NSURLResponse)

 public:
  NSHTTPURLResponse() = default;
  NSHTTPURLResponse(NSURL* url, long statusCode, NSDictionary* headers, long long expectedContentLength);

  long statusCode() const { return status_; }
  Ref<NSDictionary> allHeaderFields() const { return headers_; }
  // valueForHTTPHeaderField:, nil when absent.
  Ref<NSString> valueForHTTPHeaderField(NSString* field) const;
  Ref<NSString> description() const;

 private:
  long status_ = 0;
  Ref<NSDictionary> headers_;
};
