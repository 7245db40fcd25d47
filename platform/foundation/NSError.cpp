/*
 * Builds error values and turns their stored C++ strings into new NSString objects whenever a text
 * is asked for.
 */
#include "foundation/NSError.h"

#include "foundation/NSString.h"

RT_DEFINE_CLASS(NSError) {
  b.method<&NSError::domain>("domain");
  b.method<&NSError::code>("code");
  b.method<&NSError::localizedDescription>("localizedDescription");
  b.method<&NSError::description>("description");
  b.method<&NSError::userInfo>("userInfo");
}

Ref<NSError> NSError::errorWithDomain(std::string domain, long code, std::string description,
                                      Ref<NSDictionary> userInfo) {
  return make<NSError>(std::move(domain), code, std::move(description), std::move(userInfo));
}

Ref<NSString> NSError::domain() const { return ns(domain_); }
Ref<NSString> NSError::localizedDescription() const { return ns(description_); }
// Domain D, code 5 and text "disk full" give: Error Domain=D Code=5 "disk full". The userInfo is
// left out.
Ref<NSString> NSError::description() const {
  return ns("Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + description_ + "\"");
}
