/*
 * Turns header lines into a Response, one block at a time. A status line discards what an earlier
 * block left and opens a new one; fields then collect in fields_ until a blank line moves them
 * into the response and derives the expected length. Lines outside a block are ignored, so feed()
 * has to see the status line first.
 */
#include "ResponseParser.h"

#include <charconv>
#include <string>

namespace net::detail {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// "HTTP/1.1 206 Partial Content" or "HTTP/2 200"
int status_of(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = trim(line.substr(space + 1));
  int status = 0;
  auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
  // The number must be three characters long: "HTTP/2 200" gives 200, "HTTP/2 20" gives 0. Parsing
  // stops at the space before a reason phrase.
  if (ec != std::errc() || ptr - rest.data() != 3) return 0;
  return status;
}

}  // namespace

ResponseParser::Line ResponseParser::feed(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    response_ = Response{};
    response_.status = status_of(line);
    fields_.clear();
    in_block_ = true;
    return Line::Status;
  }
  if (!in_block_) return Line::Ignored;
  if (trim(line).empty()) {
    in_block_ = false;
    response_.headers = HeaderList(std::move(fields_));
    fields_.clear();
    response_.expected_length = content_length_of(response_.headers);
    return Line::End;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded continuation of the previous field.
    if (fields_.empty()) return Line::Ignored;
    fields_.back().value.append(" ").append(trim(line));
    return Line::Field;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return Line::Ignored;
  fields_.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  return Line::Field;
}

std::int64_t content_length_of(const HeaderList& headers) {
  std::int64_t length = -1;
  for (const Header& h : headers.fields()) {
    if (!header_name_equals(h.name, "Content-Length")) continue;
    std::string_view v = trim(h.value);
    std::int64_t parsed = -1;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
    // The whole value must be one number: "12, 12" stops at the comma and gives -1.
    if (ec != std::errc() || ptr != v.data() + v.size() || parsed < 0) return -1;
    // Repeated fields must agree: 5 and 5 give 5, 5 and 6 give -1.
    if (length != -1 && length != parsed) return -1;
    length = parsed;
  }
  return length;
}

}  // namespace net::detail
