/*
 * Checks that net::HeaderList matches names whatever their case, keeps repeated fields apart until
 * they are asked for joined, and drops all fields of a name when it is set or removed.
 */
#include <gtest/gtest.h>

#include "net/engine/Headers.h"

namespace {

TEST(HeaderList, LooksUpNamesWithoutRegardToCase) {
  net::HeaderList h{{"Content-Type", "video/mp4"}, {"X-Many", "a"}, {"x-many", "b"}};
  struct Case {
    const char* name;
    std::optional<std::string> first;
    std::optional<std::string> combined;
  };
  // X-Many and x-many are one name with two fields: find gives the first, "a", and combined gives
  // "a, b". A name one letter short and an empty name match nothing.
  for (const Case& c : {Case{"content-type", "video/mp4", "video/mp4"}, Case{"CONTENT-TYPE", "video/mp4", "video/mp4"},
                        Case{"X-MANY", "a", "a, b"}, Case{"Content-Typ", std::nullopt, std::nullopt},
                        Case{"", std::nullopt, std::nullopt}}) {
    auto found = h.find(c.name);
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.first) << c.name;
    EXPECT_EQ(h.combined(c.name), c.combined) << c.name;
  }
}

TEST(HeaderList, SetReplacesEveryFieldOfThatName) {
  net::HeaderList h{{"Range", "bytes=0-1"}, {"range", "bytes=2-3"}, {"Accept", "*/*"}};
  h.set("RANGE", "bytes=4-5");
  // Three fields, less the two ranges, plus the new one.
  EXPECT_EQ(h.size(), 2u);
  EXPECT_EQ(*h.find("range"), "bytes=4-5");
  EXPECT_EQ(h.remove("accept"), 1u);
  EXPECT_FALSE(h.contains("Accept"));
}

}  // namespace
