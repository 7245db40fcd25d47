// An ordered list of HTTP header fields, looked up without regard to case.
//
// Order and duplicates are kept as received, because a URL-session layer needs
// both (it folds duplicates into one comma-separated value for its dictionary).
//
//   net::HeaderList h;
//   h.add("Content-Range", "bytes 0-9/100");
//   h.find("content-range");   // -> "bytes 0-9/100"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct Header {
  std::string name;
  std::string value;
};

// True when two field names are equal ignoring ASCII case.
bool header_name_equals(std::string_view a, std::string_view b);

class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(std::initializer_list<Header> fields) : fields_(fields) {}
  explicit HeaderList(std::vector<Header> fields) : fields_(std::move(fields)) {}

  // Appends a field, keeping any earlier field of the same name.
  void add(std::string name, std::string value);
  // Replaces every field of that name by one field with this value.
  void set(std::string name, std::string value);
  // Removes every field of that name; returns how many were removed.
  std::size_t remove(std::string_view name);

  // The value of the first field of that name.
  std::optional<std::string_view> find(std::string_view name) const;
  // All values of that name joined with ", ", as HTTP allows for repeated fields.
  std::optional<std::string> combined(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

  const std::vector<Header>& fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  void clear() { fields_.clear(); }

 private:
  std::vector<Header> fields_;
};

}  // namespace net
