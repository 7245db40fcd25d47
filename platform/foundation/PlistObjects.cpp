/*
 * Converts property-list values to runtime objects and back, and calls itself for the contents of
 * arrays and dictionaries. The two directions treat gaps differently: towards objects, a Null
 * inside a container is left out, while towards values the first item without a property-list form
 * fails the whole conversion. NSUserDefaults uses one direction to read a setting and the other to
 * store it.
 */
#include "foundation/PlistObjects.h"

#include <string>

#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"

namespace fdn {
namespace {

// Leaving out Null items moves later ones forward: 1, Null, 2 becomes an array of two, with 2 at
// index 1.
Ref<NSObject> arrayObject(const Array& items) {
  std::vector<Ref<NSObject>> objects;
  objects.reserve(items.size());
  for (const Value& item : items)
    if (auto object = objectFromPlist(item)) objects.push_back(std::move(object));
  return make<NSArray>(std::move(objects));
}

// An entry whose value is Null is dropped with its key, so a lookup finds it absent.
Ref<NSObject> dictionaryObject(const Dictionary& entries) {
  std::vector<NSDictionary::Entry> objects;
  objects.reserve(entries.size());
  for (const auto& [key, value] : entries)
    if (auto object = objectFromPlist(value)) objects.emplace_back(ns(key), std::move(object));
  return make<NSDictionary>(std::move(objects));
}

Error noPlistForm(id object) {
  return makeError(std::string("an object of class ") + object_getClassName(object) +
                   " has no property-list form");
}

}  // namespace

// Gives nil for Null alone among the listed types. Each dereference relies on the matching type()
// case, where the accessor has a value to point at.
Ref<NSObject> objectFromPlist(const Value& value) {
  switch (value.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return NSNumber::numberWithBool(*value.asBool());
    case Value::Type::Integer: return NSNumber::numberWithLongLong(*value.asInteger());
    case Value::Type::Real: return NSNumber::numberWithDouble(*value.asReal());
    case Value::Type::String: return ns(*value.asString());
    case Value::Type::Data: {
      const Data& d = *value.asData();
      return NSData::dataWithBytes(d.data(), d.size());
    }
    case Value::Type::Date: return NSDate::dateWithTimeIntervalSince1970(value.asDate()->secondsSince1970);
    case Value::Type::Array: return arrayObject(*value.asArray());
    case Value::Type::Dictionary: return dictionaryObject(*value.asDictionary());
  }
  return nullptr;
}

// Returns an error rather than a partial result; nil is an error too, so a caller that means
// removal must handle it first, as setObjectForKey does.
Result<Value> plistFromObject(id object) {
  if (!object) return makeError("nil has no property-list form");
  if (auto* s = kindCast<NSString>(object)) return Value(s->str());
  if (auto* n = kindCast<NSNumber>(object)) {
    // Keeps the number's kind, so a stored YES comes back as a Bool and not as the integer 1.
    switch (n->kind()) {
      case NSNumber::Kind::Bool: return Value(n->boolValue());
      case NSNumber::Kind::Integer: return Value(n->longLongValue());
      case NSNumber::Kind::Real: return Value(n->doubleValue());
    }
  }
  if (auto* d = kindCast<NSData>(object)) {
    const auto* p = static_cast<const std::uint8_t*>(d->bytes());
    // Copies the bytes, so the value does not depend on the NSData object afterwards.
    return Value(Data(p, p + d->length()));
  }
  if (auto* date = kindCast<NSDate>(object)) return Value(Date{date->timeIntervalSince1970()});
  if (auto* a = kindCast<NSArray>(object)) {
    Array items;
    for (const auto& item : *a) {
      auto v = plistFromObject(item.get());
      // An error deep inside is passed up unchanged, so the message names the class of the
      // innermost object that failed.
      if (!v) return v.error();
      items.push_back(std::move(*v));
    }
    return Value(std::move(items));
  }
  if (auto* d = kindCast<NSDictionary>(object)) {
    Dictionary entries;
    for (const auto& [key, value] : d->entries()) {
      // Property-list dictionaries have string keys only; a number used as a key fails the
      // conversion instead of being turned into text.
      auto* k = kindCast<NSString>(key.get());
      if (!k) return makeError("a dictionary key of class " + std::string(object_getClassName(key.get())) +
                               " has no property-list form");
      auto v = plistFromObject(value.get());
      if (!v) return v.error();
      entries.set(k->str(), std::move(*v));
    }
    return Value(std::move(entries));
  }
  return noPlistForm(object);
}

}  // namespace fdn
