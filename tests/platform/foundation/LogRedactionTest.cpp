// What a log line, a message or a file may show of addresses and headers.
#include <gtest/gtest.h>

#include "foundation/LogRedaction.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"

namespace {

struct RedactionCase {
  const char* what;
  const char* text;
  const char* shown;
};

TEST(LogRedaction, ShowsAnAddressWithoutUserPasswordQueryAndFragment) {
  const RedactionCase cases[] = {
      {"a plain address", "http://127.0.0.1:4242/clip.mp4", "http://127.0.0.1:4242/clip.mp4"},
      {"user and password", "http://alice:pw-TOPSECRET@host/a.m4a", "http://host/a.m4a"},
      {"a user alone", "https://alice@host:8443/a", "https://host:8443/a"},
      {"a signed query", "https://h/a.m4a?sig=TOPSECRET&expire=1", "https://h/a.m4a"},
      {"a fragment", "https://h/p#token=TOPSECRET", "https://h/p"},
      {"all of them", "HTTPS://alice:TOPSECRET@h/p?sig=TOPSECRET#TOPSECRET", "HTTPS://h/p"},
      {"a password with '@' in it", "http://alice:pw@TOPSECRET@host/a", "http://host/a"},
      {"a password with %40 in it", "http://alice:pw%40TOPSECRET@host/a", "http://host/a"},
      {"an IPv6 literal with credentials", "http://alice:TOPSECRET@[::1]:8080/a?sig=TOPSECRET", "http://[::1]:8080/a"},
      {"an IPv6 literal alone", "http://[fe80::1]/a", "http://[fe80::1]/a"},
      {"'@' in the path is no user", "https://h/@channel/a", "https://h/@channel/a"},
      {"a password with '/' in it, which cuts the authority short", "http://alice:pw/TOPSECRET@host/a",
       "http://host/a"},
      {"a password with '?' in it: nothing of the authority is sure", "http://alice:pw?TOPSECRET@host/a",
       "http://"},
      {"no scheme, but a user", "alice:TOPSECRET@host/a?sig=TOPSECRET", "host/a"},
      {"a scheme-relative address", "//alice:TOPSECRET@host/a", "//host/a"},
      {"a file address", "file:///var/mobile/a%20b.mp4", "file:///var/mobile/a%20b.mp4"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fdn::shownAddress(c.text), c.shown) << c.what;
    if (auto url = NSURL::URLWithString(std::string(c.text))) {
      EXPECT_EQ(url->shownText(), c.shown) << c.what;
    }
  }
}

TEST(LogRedaction, DropsTheSecretsOfAddressesAndMasksCookiesAndAuthorisation) {
  const RedactionCase cases[] = {
      {"plain text is kept", "qd | path:/var/mobile/Documents/a.mp4?x", "qd | path:/var/mobile/Documents/a.mp4?x"},
      {"an address loses its query",
       "range 0-9 of http://127.0.0.1:4242/clip.mp4?sig=SECRET&expire=1 failed",
       "range 0-9 of http://127.0.0.1:4242/clip.mp4 failed"},
      {"and its fragment; the full stop after it stays", "see https://h/p#token=SECRET.", "see https://h/p."},
      {"a quoted address, inside an error's description",
       "Error Domain=Q Code=4 \"GET https://h/a.m4a?sig=SECRET: timed out\"",
       "Error Domain=Q Code=4 \"GET https://h/a.m4a: timed out\""},
      {"a fixed line with a password", "qd | 音频URL : http://alice:pw-SECRET@h/a.m4a?sig=SECRET",
       "qd | 音频URL : http://h/a.m4a"},
      {"a closing bracket after an IPv6 literal", "(see http://u:SECRET@[::1])", "(see http://[::1])"},
      {"an IPv6 literal's bracket does not end the address", "at http://u:SECRET@[::1]:80/a?sig=SECRET)",
       "at http://[::1]:80/a)"},
      {"a comma in the query does not end it", "from http://h/a?x=1,sig=SECRET to", "from http://h/a to"},
      {"a comma in the password does not end it", "(http://u:p,SECRET@h/a)", "(http://h/a)"},
      {"text that no address may hold ends it", "\"http://h/a?sig=SECRET\" 音频", "\"http://h/a\" 音频"},
      {"several addresses", "from http://a/x?s=1 to http://u:SECRET@b/y?s=2", "from http://a/x to http://b/y"},
      {"an address in another's query goes with it", "http://h/r?to=http://u:SECRET@x/", "http://h/r"},
      {"an address without a query", "http://a/x:1", "http://a/x:1"},
      {"a redirect in a header dictionary", "{ Location = \"https://cdn/a?sig=SECRET\"; }",
       "{ Location = \"https://cdn/a\"; }"},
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

TEST(LogRedaction, NoContextAroundAnAddressLetsASecretThrough) {
  const char* addresses[] = {
      "http://alice:pw-TOPSECRET@host/a.m4a?sig=TOPSECRET",
      "https://alice@h:8443/p#TOPSECRET",
      "http://alice:pw@TOPSECRET@host/a",
      "http://alice:pw%40TOPSECRET@host/a?x=1,sig=TOPSECRET",
      "http://alice:TOPSECRET@[::ffff:127.0.0.1]:80/a?sig=TOPSECRET",
      "http://alice:pw/TOPSECRET@host/a",
      "http://alice:pw?TOPSECRET@host/a",
      "http://alice:p,w(TOPSECRET)@host/a",
  };
  const char* contexts[] = {"%", "(%)", "\"%\"", "<%>", "'%'", "{ url = \"%\"; }", "see %.", "[%]",
                            "音频URL : %，下一个", "%\nnext", "a %, b", "Location: %"};
  for (const char* address : addresses) {
    for (std::string text : contexts) {
      text.replace(text.find('%'), 1, address);
      const std::string shown = fdn::withoutSecrets(text);
      for (const char* secret : {"alice", "TOPSECRET"}) {
        EXPECT_EQ(shown.find(secret), std::string::npos) << text << " shows " << shown;
      }
    }
  }
}

TEST(LogRedaction, KnowsTheSecretHeaderFieldsInAnyCase) {
  for (const char* name : {"Cookie", "set-cookie", "AUTHORIZATION", "Proxy-Authorization"})
    EXPECT_TRUE(fdn::isSecretHeaderField(name)) << name;
  for (const char* name : {"Range", "Cookies", "X-Authorization", ""}) EXPECT_FALSE(fdn::isSecretHeaderField(name)) << name;
}

}  // namespace
