// The logged header dictionaries never show cookies or credentials.
#include <gtest/gtest.h>

#include "DownloaderManager/HeaderMasking.h"
#include "foundation/NSString.h"

namespace {

TEST(HeaderMaskingTest, HidesSecretValuesAndKeepsTheRest) {
  // Names come in mixed case, as servers and clients spell them differently; masking must not
  // depend on the spelling.
  auto headers = NSDictionary::withStrings({{"Content-Range", "bytes 0-9/10"},
                                            {"Set-Cookie", "session=abc"},
                                            {"cookie", "a=b"},
                                            {"AUTHORIZATION", "Bearer xyz"},
                                            {"Proxy-Authorization", "Basic q"}},
                                           true);
  auto masked = qd::maskedHeaders(headers);
  ASSERT_EQ(masked->count(), headers->count());
  EXPECT_TRUE(masked->caseInsensitiveKeys());
  EXPECT_EQ(textOf(masked->objectForKey("content-range")), "bytes 0-9/10");
  // Asked in another case than stored, so this also relies on the copy keeping case-insensitive
  // keys.
  for (const char* secret : {"set-cookie", "Cookie", "authorization", "proxy-authorization"}) {
    EXPECT_EQ(textOf(masked->objectForKey(secret)), qd::kMaskedValue) << secret;
  }
  // Searches the whole printed text too, which would show a secret left anywhere in it, not just
  // under its own key.
  std::string shown = describeDictionary(masked);
  for (const char* value : {"abc", "a=b", "xyz", "Basic q"}) EXPECT_EQ(shown.find(value), std::string::npos) << shown;
  // Null in gives null out, not an empty dictionary.
  EXPECT_FALSE(qd::maskedHeaders(nullptr));
}

}  // namespace
