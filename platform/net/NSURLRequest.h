// NSURLRequest and NSMutableURLRequest: what a task asks a server for.
//
//   auto request = NSMutableURLRequest::requestWithURL(url);
//   request->setHTTPMethod(ns("HEAD"));
//   request->setValue(ns("bytes=0-99"), ns("Range"));   // setValue:forHTTPHeaderField:
//
// Header fields are looked up without regard to case; setting a field again
// replaces its value, setting nil removes it. A task copies its request when
// it is made, so later changes to a mutable request do not reach it.
//
// Thread-safety: a request may be read from several threads; a mutable one is
// changed by one thread before it is handed to a task.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/ClassDef.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"


class NSURLRequest : public NSObject {
  RT_DECLARE_CLASS(NSURLRequest, NSObject)

 public:
  using Field = std::pair<std::string, std::string>;

  NSURLRequest() = default;
  explicit NSURLRequest(NSURL* url);
  static Ref<NSURLRequest> requestWithURL(NSURL* url);

  Ref<NSURL> URL() const { return url_; }
  Ref<NSString> HTTPMethod() const;
  // nil when the request has no header fields.
  Ref<NSDictionary> allHTTPHeaderFields() const;
  Ref<NSString> valueForHTTPHeaderField(NSString* field) const;
  double timeoutInterval() const { return timeout_; }

  const std::string& method() const { return method_; }
  const std::vector<Field>& fields() const { return fields_; }
  // A copy of this request as an immutable one.
  Ref<NSURLRequest> copyRequest() const;

 protected:
  Ref<NSURL> url_;
  std::string method_ = "GET";
  std::vector<Field> fields_;
  double timeout_ = 60.0;
};

class NSMutableURLRequest : public NSURLRequest {
  RT_DECLARE_CLASS(NSMutableURLRequest, NSURLRequest)

 public:
  using NSURLRequest::NSURLRequest;
  static Ref<NSMutableURLRequest> requestWithURL(NSURL* url);

  void setURL(NSURL* url) { url_ = url; }
  // nil or empty: back to "GET".
  void setHTTPMethod(NSString* method);
  // setValue:forHTTPHeaderField:; a nil value removes the field.
  void setValue(NSString* value, NSString* field);
  void setTimeoutInterval(double seconds) { timeout_ = seconds; }
};
