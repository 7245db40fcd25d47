/*
 * Holds what a task asks for: the address, method, header fields and timeout. Fields stay in the
 * order in which they were first set, and setValue keeps at most one per name, so a lookup can
 * stop at its first match. The mutable class writes the base class's members directly, and
 * copyRequest takes a snapshot of them that later changes do not reach.
 */
#include "net/NSURLRequest.h"

#include <algorithm>

#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"

RT_DEFINE_CLASS(NSURLRequest) {
  b.method<&NSURLRequest::URL>("URL");
  b.method<&NSURLRequest::HTTPMethod>("HTTPMethod");
  b.method<&NSURLRequest::allHTTPHeaderFields>("allHTTPHeaderFields");
  b.method<&NSURLRequest::valueForHTTPHeaderField>("valueForHTTPHeaderField:");
  b.method<&NSURLRequest::timeoutInterval>("timeoutInterval");
}

RT_DEFINE_CLASS(NSMutableURLRequest) {
  b.method<&NSMutableURLRequest::setURL>("setURL:");
  b.method<&NSMutableURLRequest::setHTTPMethod>("setHTTPMethod:");
  b.method<&NSMutableURLRequest::setValue>("setValue:forHTTPHeaderField:");
  b.method<&NSMutableURLRequest::setTimeoutInterval>("setTimeoutInterval:");
}

namespace {

// The sizes are compared first because std::equal would otherwise read past the end of a shorter
// b. The casts are needed because tolower is undefined for negative char values.
bool sameFieldName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

NSURLRequest::NSURLRequest(NSURL* url) : url_(url) {}

Ref<NSURLRequest> NSURLRequest::requestWithURL(NSURL* url) { return make<NSURLRequest>(url); }

Ref<NSString> NSURLRequest::HTTPMethod() const { return ns(method_); }

Ref<NSDictionary> NSURLRequest::allHTTPHeaderFields() const {
  if (fields_.empty()) return nullptr;
  return NSDictionary::withStrings(fields_, true);
}

Ref<NSString> NSURLRequest::valueForHTTPHeaderField(NSString* field) const {
  if (!field) return nullptr;
  for (const Field& f : fields_) {
    if (sameFieldName(f.first, field->str())) return ns(f.second);
  }
  return nullptr;
}

// The result is a plain NSURLRequest even when called on a mutable one. Each member is carried
// over by hand, so a new one must be added here or tasks will not see it.
Ref<NSURLRequest> NSURLRequest::copyRequest() const {
  auto copy = make<NSURLRequest>(url_.get());
  copy->method_ = method_;
  copy->fields_ = fields_;
  copy->timeout_ = timeout_;
  return copy;
}

Ref<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(NSURL* url) { return make<NSMutableURLRequest>(url); }

void NSMutableURLRequest::setHTTPMethod(NSString* method) {
  // The text is kept as given, so "head" is not turned into "HEAD".
  method_ = method && !method->str().empty() ? method->str() : "GET";
}

void NSMutableURLRequest::setValue(NSString* value, NSString* field) {
  if (!field) return;
  auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameFieldName(f.first, field->str()); });
  if (!value) {
    if (it != fields_.end()) fields_.erase(it);
  } else if (it != fields_.end()) {
    // Only the value changes; the field keeps its place and first spelling. Setting "range" after
    // "Range" leaves one field named "Range". An empty value is stored, and only nil removes.
    it->second = value->str();
  } else {
    fields_.emplace_back(field->str(), value->str());
  }
}
