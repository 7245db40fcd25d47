/*
 * Builds a log-ready copy of a header dictionary entry by entry, swapping secret values while
 * keeping the source's keys and its key-case rule.
 */
#include "HeaderMasking.h"

#include "foundation/NSString.h"

namespace qd {

Ref<NSDictionary> maskedHeaders(NSDictionary* headers) {
  if (!headers) return nullptr;
  std::vector<NSDictionary::Entry> entries;
  for (const auto& [key, value] : headers->entries()) {
    Ref<NSObject> shown = fdn::isSecretHeaderField(textOf(key)) ? Ref<NSObject>(ns(kMaskedValue)) : value;
    entries.emplace_back(key, shown);
  }
  return make<NSDictionary>(std::move(entries), headers->caseInsensitiveKeys());
}

}  // namespace qd
