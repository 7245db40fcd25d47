/*
 * Holds a task's reply: its address and expected length, and for HTTP also the status and header
 * fields. The constructors fill in the values and the methods only read them, which is what lets
 * threads share a reply.
 */
#include "net/NSURLResponse.h"

#include "foundation/Description.h"
#include "foundation/LogRedaction.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"

RT_DEFINE_CLASS(NSURLResponse) {
  b.method<&NSURLResponse::URL>("URL");
  b.method<&NSURLResponse::expectedContentLength>("expectedContentLength");
}

RT_DEFINE_CLASS(NSHTTPURLResponse) {
  b.method<&NSHTTPURLResponse::statusCode>("statusCode");
  b.method<&NSHTTPURLResponse::allHeaderFields>("allHeaderFields");
  b.method<&NSHTTPURLResponse::valueForHTTPHeaderField>("valueForHTTPHeaderField:");
  b.method<&NSHTTPURLResponse::description>("description");
}

NSURLResponse::NSURLResponse(NSURL* url, long long expectedContentLength)
    : url_(url), expected_(expectedContentLength) {}

NSHTTPURLResponse::NSHTTPURLResponse(NSURL* url, long statusCode, NSDictionary* headers,
                                     long long expectedContentLength)
    : NSURLResponse(url, expectedContentLength), status_(statusCode), headers_(headers) {
  // Nil headers become an empty dictionary, so that valueForHTTPHeaderField can ask it without a
  // check.
  if (!headers_) headers_ = make<NSDictionary>(std::vector<NSDictionary::Entry>{}, true);
}

Ref<NSString> NSHTTPURLResponse::valueForHTTPHeaderField(NSString* field) const {
  if (!field) return nullptr;
  // The dictionary itself matches the name, so the treatment of case is settled where headers_ is
  // made and not here.
  return kindCast<NSString>(headers_->objectForKey(field->str()));
}

// Shown as any text is: the address without its secrets, cookies and authorisation masked.
Ref<NSString> NSHTTPURLResponse::description() const {
  // Masking runs over the finished text, so the address and the headers both pass through it.
  // Anything added to the description belongs inside this call.
  return ns(fdn::withoutSecrets(NSString::format("<NSHTTPURLResponse: %s> { Status Code: %ld, Headers %s }",
                                                 describe(URL()).c_str(), status_,
                                                 describeDictionary(headers_).c_str())
                                    ->str()));
}
