#include "HeaderMasking.h"

#include <array>
#include <cctype>

#include "foundation/NSString.h"

namespace qd {

bool isSecretField(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kSecret = {"cookie", "set-cookie", "authorization",
                                                                "proxy-authorization"};
  for (std::string_view secret : kSecret) {
    if (secret.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) == secret[i];
    }
    if (same) return true;
  }
  return false;
}

Ref<NSDictionary> maskedHeaders(NSDictionary* headers) {
  if (!headers) return nullptr;
  std::vector<NSDictionary::Entry> entries;
  for (const auto& [key, value] : headers->entries()) {
    Ref<NSObject> shown = isSecretField(textOf(key)) ? Ref<NSObject>(ns(kMaskedValue)) : value;
    entries.emplace_back(key, shown);
  }
  return make<NSDictionary>(std::move(entries), headers->caseInsensitiveKeys());
}

}  // namespace qd
