// The value held in a property list: null, bool, integer, real, string, data,
// date, array, or dictionary.
//
// Strings are UTF-8. Integers are signed 64-bit. Dates are seconds since
// 1970-01-01 00:00:00 UTC. A Dictionary keeps its keys in insertion order
// (the order in which a file lists them when read), and setting an existing
// key replaces its value in place.
//
//   fdn::Dictionary prefs;
//   prefs.set("Enabledvtr", true);
//   prefs.set("count", 3);
//   const fdn::Value* v = prefs.find("Enabledvtr");
//   bool on = v && v->asBool() && *v->asBool();
//
// Null exists so that "no value" can be passed around; it cannot be written to
// a property list file.
//
// Thread-safety: plain values; concurrent reads are safe, writes need the
// caller's own synchronisation.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fdn {

class Value;

using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;

/// Seconds between 1970-01-01 and 2001-01-01, the property-list epoch.
inline constexpr double kReferenceDateSince1970 = 978307200.0;

struct Date {
  double secondsSince1970 = 0;  ///< May be fractional and negative.
  bool operator==(const Date&) const = default;
};

/// Keys in insertion order; keys are unique.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Value>;

  Dictionary() = default;

  /// The entries in their order, as if set one by one (a repeated key keeps
  /// its first place and its last value), in time linear in their number.
  static Dictionary fromEntries(std::vector<Entry> entries);

  /// The value stored under key, or nullptr.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  /// Stores value under key: replaces in place if present, appends otherwise.
  void set(std::string key, Value value);
  /// Removes key; returns whether it was present.
  bool erase(std::string_view key);

  // Defined below Value: an entry's type is complete only there.
  std::size_t size() const;
  bool empty() const;
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  /// Equal when both hold the same keys, in the same order, with equal values.
  bool operator==(const Dictionary& other) const;

 private:
  std::vector<Entry> entries_;
};

class Value {
 public:
  enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

  Value() = default;
  Value(bool b) : v_(b) {}
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(fdn::Data d) : v_(std::move(d)) {}
  Value(fdn::Date d) : v_(d) {}
  Value(fdn::Array a) : v_(std::move(a)) {}
  Value(fdn::Dictionary d) : v_(std::move(d)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }

  /// Typed access: a pointer to the held value, or nullptr for another type.
  const bool* asBool() const { return std::get_if<bool>(&v_); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&v_); }
  const double* asReal() const { return std::get_if<double>(&v_); }
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const fdn::Data* asData() const { return std::get_if<fdn::Data>(&v_); }
  const fdn::Date* asDate() const { return std::get_if<fdn::Date>(&v_); }
  const fdn::Array* asArray() const { return std::get_if<fdn::Array>(&v_); }
  const fdn::Dictionary* asDictionary() const { return std::get_if<fdn::Dictionary>(&v_); }
  fdn::Array* asArray() { return std::get_if<fdn::Array>(&v_); }
  fdn::Dictionary* asDictionary() { return std::get_if<fdn::Dictionary>(&v_); }

  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, fdn::Data, fdn::Date,
               fdn::Array, fdn::Dictionary>
      v_;
};

inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return entries_.end(); }

/// Lower-case name of a type ("dictionary", "string", ...), for messages.
const char* typeName(Value::Type type);

}  // namespace fdn
