// Strings, numbers, addresses, arrays and dictionaries.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Description.h"
#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSError.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"

namespace {

TEST(Strings, LongLongValueReadsALeadingSignAndDigits) {
  const std::pair<const char*, long long> cases[] = {
      {"42", 42}, {"  -17abc", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"12 34", 12},
      {"99999999999999999999", 9223372036854775807LL}, {"-", 0}, {"0x10", 0},
  };
  for (auto [text, value] : cases) EXPECT_EQ(ns(text)->longLongValue(), value) << text;
  EXPECT_EQ(msg<long long>(ns("20971520"), "longLongValue"), 20971520);
}

TEST(Strings, SearchReplaceAndSplit) {
  auto range = ns("bytes 0-99/1000");
  EXPECT_TRUE(range->containsString(ns("bytes")));
  EXPECT_FALSE(range->containsString(ns("Bytes"))) << "case-sensitive";
  EXPECT_FALSE(range->containsString(ns(""))) << "the empty string is in no string";
  auto stripped = range->stringByReplacingOccurrencesOfString(ns("bytes"), ns(""))
                      ->stringByReplacingOccurrencesOfString(ns(" "), ns(""));
  EXPECT_EQ(stripped->str(), "0-99/1000");
  auto parts = stripped->componentsSeparatedByString(ns("/"));
  ASSERT_EQ(parts->count(), 2u);
  EXPECT_EQ(textOf(parts->objectAtIndex(0)), "0-99");
  EXPECT_EQ(textOf(parts->lastObject()), "1000");
  EXPECT_EQ(ns("no-slash")->componentsSeparatedByString(ns("/"))->count(), 1u);
  EXPECT_TRUE(msg<bool>(ns("video/mp4"), "containsString:", ns("video")));
}

TEST(Strings, PathOperations) {
  EXPECT_EQ(ns("/var/Documents")->stringByAppendingPathComponent(ns("a.mp4"))->str(), "/var/Documents/a.mp4");
  EXPECT_EQ(ns("/var/Documents/")->stringByAppendingPathComponent(ns("/a.mp4"))->str(), "/var/Documents/a.mp4");
  EXPECT_EQ(ns("/")->stringByAppendingPathComponent(ns("x"))->str(), "/x");
  EXPECT_EQ(ns("/a/b.tar.gz")->pathExtension()->str(), "gz");
  EXPECT_EQ(ns("/a/b.mp4")->lastPathComponent()->str(), "b.mp4");
  EXPECT_EQ(ns("/a/b.mp4")->stringByDeletingLastPathComponent()->str(), "/a");
  EXPECT_EQ(ns("/a/b.mp4")->stringByDeletingPathExtension()->str(), "/a/b");
}

TEST(Strings, LengthCountsUtf16Units) {
  EXPECT_EQ(ns("abc")->length(), 3u);
  EXPECT_EQ(ns("视频")->length(), 2u);
  EXPECT_EQ(ns("\xF0\x9F\x8E\xAC")->length(), 2u);  // one emoji, a surrogate pair
}

TEST(Numbers, IntValueTruncatesTowardZeroAndSaturates) {
  EXPECT_EQ(NSNumber::numberWithDouble(0.57 * 100.0)->intValue(), 56);
  EXPECT_EQ(NSNumber::numberWithDouble(-2.9)->intValue(), -2);
  EXPECT_EQ(NSNumber::numberWithFloat(0.999f * 100.0f)->intValue(), 99);
  EXPECT_EQ(NSNumber::numberWithDouble(1e20)->intValue(), 2147483647);
  EXPECT_EQ(NSNumber::numberWithDouble(std::nan(""))->intValue(), 0);
  EXPECT_EQ(msg<int>(NSNumber::numberWithDouble(212.9), "intValue"), 212);
}

struct UrlCase {
  const char* text;
  bool valid;
  const char* scheme;
  const char* host;
  const char* path;
};

TEST(Urls, URLWithStringParsesOrGivesNil) {
  const UrlCase cases[] = {
      {"https://media.example/videoplayback?itag=140&sig=abc", true, "https", "media.example", "/videoplayback"},
      {"http://127.0.0.1:8080/a%20b.mp4", true, "http", "127.0.0.1", "/a b.mp4"},
      {"file:///var/mobile/x.mp4", true, "file", nullptr, "/var/mobile/x.mp4"},
      {"relative/path", true, nullptr, nullptr, "relative/path"},
      {"", false, nullptr, nullptr, nullptr},
      {"http://host/with space", false, nullptr, nullptr, nullptr},
      {"http://host/100%", false, nullptr, nullptr, nullptr},
      {"1http://host/", false, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto url = NSURL::URLWithString(std::string(c.text));
    ASSERT_EQ(url != nullptr, c.valid) << c.text;
    if (!url) continue;
    EXPECT_EQ(url->absoluteString()->str(), c.text);
    EXPECT_EQ(c.scheme ? std::string(c.scheme) : "", textOf(url->scheme())) << c.text;
    EXPECT_EQ(c.host ? std::string(c.host) : "", textOf(url->host())) << c.text;
    EXPECT_EQ(url->path()->str(), c.path) << c.text;
  }
  EXPECT_EQ(NSURL::URLWithString(std::string("https://h/p?sig=secret"))->shownText(), "https://h/p");
}

TEST(Urls, FileUrlsRoundTripTheirPath) {
  auto url = NSURL::fileURLWithPath(std::string("/var/mobile/Documents/my file.mp4"));
  EXPECT_TRUE(url->isFileURL());
  EXPECT_EQ(url->path()->str(), "/var/mobile/Documents/my file.mp4");
  EXPECT_EQ(url->absoluteString()->str(), "file:///var/mobile/Documents/my%20file.mp4");
  EXPECT_EQ(NSURL::URLWithString(url->absoluteString())->path()->str(), url->path()->str());
}

TEST(Arrays, IndexOfObjectPassingTestAndRemoval) {
  auto list = NSMutableArray::array();
  for (const char* s : {"FEhome", "FEshorts", "FEshorts", "FElibrary"}) list->addObject(ns(s));
  auto test = block<bool(id, unsigned long, bool*)>(
      [](id obj, unsigned long, bool*) { return textOf(obj) == "FEshorts"; });
  unsigned long i = msg<unsigned long>(list, "indexOfObjectPassingTest:", test);
  EXPECT_EQ(i, 1u);
  msg<void>(list, "removeObjectAtIndex:", i);
  EXPECT_EQ(list->count(), 3u);
  EXPECT_EQ(textOf(list->objectAtIndex(1)), "FEshorts") << "only the first one went";
  auto none = block<bool(id, unsigned long, bool*)>([](id, unsigned long, bool*) { return false; });
  EXPECT_EQ(list->indexOfObjectPassingTest(none), static_cast<unsigned long>(NSNotFound));
  list->removeObjectAtIndex(99);  // out of range: nothing
  EXPECT_EQ(list->count(), 3u);
  std::vector<std::string> order;
  for (const auto& o : *list) order.push_back(textOf(o));
  EXPECT_EQ(order, (std::vector<std::string>{"FEhome", "FEshorts", "FElibrary"}));
}

TEST(Dictionaries, HeaderFieldsIgnoreCase) {
  auto headers = NSDictionary::withStrings({{"Content-Range", "bytes 0-9/10"}, {"ETag", "x"}}, true);
  EXPECT_EQ(textOf(headers->objectForKey("content-range")), "bytes 0-9/10");
  EXPECT_EQ(textOf(headers->objectForKey("CONTENT-RANGE")), "bytes 0-9/10");
  auto plain = NSDictionary::withStrings({{"Key", "v"}});
  EXPECT_EQ(plain->objectForKey("key"), nullptr);
  EXPECT_EQ(describe(headers), "{\n    \"Content-Range\" = \"bytes 0-9/10\";\n    ETag = x;\n}");
}

TEST(Descriptions, PrintObjectsAndNil) {
  EXPECT_EQ(describe(nullptr), "(null)");
  EXPECT_EQ(describe(ns("text")), "text");
  EXPECT_EQ(describe(NSNumber::numberWithInt(3)), "3");
  EXPECT_EQ(describe(NSError::errorWithDomain("D", 7, "it broke")), "Error Domain=D Code=7 \"it broke\"");
  EXPECT_EQ(describe(make<NSObject>()).rfind("<NSObject: 0x", 0), 0u);
}

}  // namespace
