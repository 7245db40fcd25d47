// Percent-decoding and query-string splitting for request targets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media_server {

// Decodes %XX escapes (and '+' as space when form is true); nullopt on a bad escape.
std::optional<std::string> percent_decode(std::string_view s, bool form = false);

class QueryParams {
 public:
  void add(std::string key, std::string value) { items_.emplace_back(std::move(key), std::move(value)); }
  // The first value of key.
  std::optional<std::string> get(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// Splits "a=1&b=2"; pieces that do not decode are dropped.
QueryParams parse_query(std::string_view query);

}  // namespace media_server
