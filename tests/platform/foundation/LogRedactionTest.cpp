// What a log line may show of addresses and headers.
#include <gtest/gtest.h>

#include "foundation/LogRedaction.h"

namespace {

struct RedactionCase {
  const char* what;
  const char* text;
  const char* shown;
};

TEST(LogRedaction, DropsQueriesAndMasksCookiesAndAuthorisation) {
  const RedactionCase cases[] = {
      {"plain text is kept", "qd | path:/var/mobile/Documents/a.mp4?x", "qd | path:/var/mobile/Documents/a.mp4?x"},
      {"an address loses its query",
       "range 0-9 of http://127.0.0.1:4242/clip.mp4?sig=SECRET&expire=1 failed",
       "range 0-9 of http://127.0.0.1:4242/clip.mp4 failed"},
      {"and its fragment; the full stop after it stays", "see https://h/p#token=SECRET.", "see https://h/p."},
      {"a quoted address, inside an error's description",
       "Error Domain=Q Code=4 \"GET https://h/a.m4a?sig=SECRET: timed out\"",
       "Error Domain=Q Code=4 \"GET https://h/a.m4a: timed out\""},
      {"several addresses", "from http://a/x?s=1 to http://b/y?s=2", "from http://a/x to http://b/y"},
      {"an address without a query", "http://a/x:1", "http://a/x:1"},
      {"a cookie header line", "Cookie: session=SECRET; other=SECRET\nnext", "Cookie: <masked>\nnext"},
      {"any case, authorisation", "authorization: Bearer SECRET", "authorization: <masked>"},
      {"set-cookie and proxy authorisation", "Set-Cookie: a=SECRET\r\nProxy-Authorization: Basic SECRET",
       "Set-Cookie: <masked>\r\nProxy-Authorization: <masked>"},
      {"a dictionary's quoted value", "{ Cookie = \"a=SECRET\"; Range = \"bytes=0-9\"; }",
       "{ Cookie = \"<masked>\"; Range = \"bytes=0-9\"; }"},
      {"a field that only ends like one is kept", "X-Cookie-Count: 3", "X-Cookie-Count: 3"},
      {"a name that holds a secret field's name is kept", "NotCookie: 3", "NotCookie: 3"},
      {"an empty value stays empty", "Cookie:", "Cookie:"},
      {"a scheme alone is no address", "a :// b", "a :// b"},
  };
  for (const auto& c : cases) EXPECT_EQ(fdn::withoutSecrets(c.text), c.shown) << c.what;
}

}  // namespace
