/*
 * Keeps header fields in the order they were added, duplicates included, and matches names without
 * regard to ASCII case.
 */
#include "net/engine/Headers.h"

#include <algorithm>

namespace net {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool header_name_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

void HeaderList::add(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

void HeaderList::set(std::string name, std::string value) {
  // Drops every field of that name, so the new one is the only one and stands last.
  remove(name);
  add(std::move(name), std::move(value));
}

std::size_t HeaderList::remove(std::string_view name) {
  return std::erase_if(fields_, [&](const Header& h) { return header_name_equals(h.name, name); });
}

std::optional<std::string_view> HeaderList::find(std::string_view name) const {
  for (const Header& h : fields_) {
    // The view points into the stored field, so changing the list can invalidate it.
    if (header_name_equals(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::optional<std::string> HeaderList::combined(std::string_view name) const {
  std::optional<std::string> joined;
  for (const Header& h : fields_) {
    if (!header_name_equals(h.name, name)) continue;
    // Tests for presence, not emptiness: values "" and "b" join as ", b".
    if (joined) {
      joined->append(", ").append(h.value);
    } else {
      joined = h.value;
    }
  }
  return joined;
}

}  // namespace net
