/*
 * Implements Dictionary as a plain vector of entries, which keeps insertion order at the price of
 * a linear search per lookup. fromEntries avoids that cost for bulk loading with a temporary hash
 * index.
 */
#include "PlistValue.h"

#include <algorithm>
#include <unordered_map>

namespace fdn {

const Value* Dictionary::find(std::string_view key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.first == key; });
  return it == entries_.end() ? nullptr : &it->second;
}

Value* Dictionary::find(std::string_view key) {
  // Reuses the const search. Casting const away is valid because this overload runs only on a
  // non-const Dictionary.
  return const_cast<Value*>(std::as_const(*this).find(key));
}

// A pointer from find() may dangle after an append, since the vector can move its entries.
void Dictionary::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

Dictionary Dictionary::fromEntries(std::vector<Entry> entries) {
  Dictionary out;
  out.entries_.reserve(entries.size());
  // Views of the keys kept: the reserved vector never moves its entries.
  std::unordered_map<std::string_view, std::size_t> placeOf;
  placeOf.reserve(entries.size());
  for (Entry& e : entries) {
    if (auto known = placeOf.find(e.first); known != placeOf.end()) {
      // A repeated key overwrites the earlier value in place: a=1, b=2, a=3 gives a=3, b=2.
      out.entries_[known->second].second = std::move(e.second);
      continue;
    }
    out.entries_.push_back(std::move(e));
    // The view must come from the stored entry, because e's key has just been moved away.
    placeOf.emplace(out.entries_.back().first, out.entries_.size() - 1);
  }
  return out;
}

bool Dictionary::erase(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool Dictionary::operator==(const Dictionary& other) const { return entries_ == other.entries_; }

const char* typeName(Value::Type type) {
  switch (type) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return "boolean";
    case Value::Type::Integer: return "integer";
    case Value::Type::Real: return "real";
    case Value::Type::String: return "string";
    case Value::Type::Data: return "data";
    case Value::Type::Date: return "date";
    case Value::Type::Array: return "array";
    case Value::Type::Dictionary: return "dictionary";
  }
  return "unknown";
}

}  // namespace fdn
