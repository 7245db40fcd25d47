/*
 * Turns property-list bytes into Value trees and back through libplist. Reading runs through
 * parsePlist: it checks the size, measures nesting and sharing before libplist sees the bytes,
 * parses them, and has Reader copy the nodes into Values. Writing goes the other way: Writer
 * builds a node tree, serializePlist encodes it, and writePlistFile passes the bytes to the atomic
 * file writer. Reader and Writer both recurse with a depth that starts at 0 for the root. Failures
 * come back as Error results, and Node owns a tree so that early returns free it.
 */
#include "Plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "BinaryPlistScan.h"
#include "Files.h"
#include "Utf.h"
#include "XmlPlistScan.h"

namespace fdn {
namespace {

// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxDepth = 512;
// In XML the root value sits inside the <plist> element, and each value is an
// element of its own: a value at kMaxDepth is this many elements deep.
constexpr std::size_t kMaxXmlElements = kMaxDepth + 2;
// Without containers shared between references, a binary file makes at most
// one value per byte (every value but the top one takes a reference). A small
// file may share beyond that up to this many values, which read in moments.
constexpr std::uint64_t kMaxSharedValues = std::uint64_t{1} << 16;

std::string tooDeep() { return "nesting deeper than " + std::to_string(kMaxDepth) + " levels"; }

// plist_free releases a node with everything below it, so only the root of a tree may sit in a
// Node. A child already attached to a parent must not have a Node of its own.
struct NodeFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

std::string prefixed(std::string_view source, std::string_view what) {
  return std::string(source) + ": " + std::string(what);
}

// ---- libplist node -> Value ----

class Reader {
 public:
  // Keeps only a view of the source name, so the name must outlive the Reader.
  explicit Reader(std::string_view source) : source_(source) {}

  // Copies one node into a Value. Containers come back here for each item with depth + 1, so a
  // value at depth 512 is accepted and one at 513 fails the whole read.
  Result<Value> convert(plist_t node, int depth) {
    if (depth > kMaxDepth) return fail(tooDeep());
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
      }
      case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Values above INT64_MAX wrap: 2^64 - 1 becomes -1.
        return Value(static_cast<std::int64_t>(u));
      }
      case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
      }
      case PLIST_STRING: return string(node);
      case PLIST_DATA: {
        std::uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
        // With a null pointer the length is ignored and the result is empty Data.
        return Value(Data(bytes, bytes + (p ? len : 0)));
      }
      case PLIST_DATE: return Value(date(node));
      case PLIST_ARRAY: return array(node, depth);
      case PLIST_DICT: return dictionary(node, depth);
      case PLIST_UID: return fail("holds a keyed-archive UID value, which is not supported");
      default: return fail("holds a value of an unknown type");
    }
  }

 private:
  Error fail(std::string_view what) const { return makeError(prefixed(source_, what)); }

  Result<Value> string(plist_t node) {
    std::uint64_t len = 0;
    const char* p = plist_get_string_ptr(node, &len);
    std::string s(p ? p : "", p ? len : 0);
    // Value promises UTF-8 strings, so bad text is refused here rather than passed on to callers.
    if (findInvalidUtf8(s)) return fail("holds a string that is not valid UTF-8");
    return Value(std::move(s));
  }

  static Date date(plist_t node) {
    std::int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // The parser truncates toward zero and hands out the fraction unsigned.
    double fraction = usec / 1e6;
    // For dates before 2001 the fraction has to move away from zero like the seconds: sec -1 with
    // usec 500000 means -1.5, not -0.5.
    double since2001 = sec < 0 ? sec - fraction : sec + fraction;
    return Date{since2001 + kReferenceDateSince1970};
  }

  // Walked with the iterator: reaching an item by index costs a walk from the
  // front on arrays the parser builds, quadratic over the whole array.
  Result<Value> array(plist_t node, int depth) {
    Array out;
    out.reserve(plist_array_get_size(node));
    plist_array_iter it = nullptr;
    plist_array_new_iter(node, &it);
    // libplist allocates the iterator and leaves freeing it to the caller. The guard also covers
    // the early return when an item fails.
    std::unique_ptr<void, decltype(&std::free)> iterGuard(it, &std::free);
    for (;;) {
      plist_t item = nullptr;
      plist_array_next_item(node, it, &item);
      // A null item marks the end of the array.
      if (!item) break;
      Result<Value> converted = convert(item, depth + 1);
      // The first bad item ends the conversion, and the items gathered so far are dropped with
      // out.
      if (!converted) return converted;
      out.push_back(std::move(*converted));
    }
    return Value(std::move(out));
  }

  // Collects the entries in a plain vector and builds the Dictionary once at the end. Calling
  // set() per key would search all earlier keys each time.
  Result<Value> dictionary(plist_t node, int depth) {
    std::vector<Dictionary::Entry> out;
    out.reserve(plist_dict_get_size(node));
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    std::unique_ptr<void, decltype(&std::free)> iterGuard(it, &std::free);
    for (;;) {
      char* rawKey = nullptr;
      plist_t item = nullptr;
      plist_dict_next_item(node, it, &rawKey, &item);
      // The key is a heap copy that the caller must free, so it is wrapped before any exit from
      // the loop.
      std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
      if (!item) break;
      std::string k = key ? key.get() : "";
      if (findInvalidUtf8(k)) return fail("holds a dictionary key that is not valid UTF-8");
      Result<Value> v = convert(item, depth + 1);
      if (!v) return v;
      out.emplace_back(std::move(k), std::move(*v));
    }
    return Value(Dictionary::fromEntries(std::move(out)));
  }

  std::string_view source_;
};

// ---- Value -> libplist node ----

class Writer {
 public:
  // Builds the node tree for v, the mirror of Reader::convert. The type is switched on first,
  // which is why the typed accessors can be dereferenced without a null check.
  Result<Node> convert(const Value& v, int depth) {
    if (depth > kMaxDepth) return fail(tooDeep());
    switch (v.type()) {
      case Value::Type::Null: return fail("null has no property-list form");
      case Value::Type::Bool: return Node(plist_new_bool(*v.asBool() ? 1 : 0));
      case Value::Type::Integer:
        // The cast undoes the one in Reader: -1 goes in as 2^64 - 1 and is cast back to -1 when
        // read.
        return Node(plist_new_uint(static_cast<std::uint64_t>(*v.asInteger())));
      case Value::Type::Real: return Node(plist_new_real(*v.asReal()));
      case Value::Type::String: {
        if (Status st = checkText(*v.asString(), "string"); !st) return st.error();
        return Node(plist_new_string(v.asString()->c_str()));
      }
      case Value::Type::Data: {
        const Data& d = *v.asData();
        return Node(plist_new_data(reinterpret_cast<const char*>(d.data()), d.size()));
      }
      case Value::Type::Date: return date(*v.asDate());
      case Value::Type::Array: return array(*v.asArray(), depth);
      case Value::Type::Dictionary: return dictionary(*v.asDictionary(), depth);
    }
    // Reached only if type() yields something outside the cases above.
    return fail("unknown value type");
  }

 private:
  static Error fail(std::string_view what) { return makeError("cannot write property list: " + std::string(what)); }

  // The text is handed to libplist as a C string, which would end at the first NUL and lose the
  // rest without an error. The argument what names the culprit in the message.
  static Status checkText(const std::string& s, std::string_view what) {
    if (s.find('\0') != std::string::npos) return fail(std::string(what) + " holds a NUL character");
    if (findInvalidUtf8(s)) return fail(std::string(what) + " is not valid UTF-8");
    return {};
  }

  static Result<Node> date(Date d) {
    double since2001 = d.secondsSince1970 - kReferenceDateSince1970;
    // Rounding down keeps the fraction between 0 and 1 for dates before 2001 too: -1.25 splits
    // into -2 seconds and 750000 microseconds.
    double whole = std::floor(since2001);
    // This must come before the cast to int32, which is undefined for values out of range. NaN
    // compares false with both limits, so it needs the isfinite test.
    if (!std::isfinite(since2001) || whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max())
      return fail("date outside 1932-12-14..2069-01-19");
    auto usec = static_cast<std::int32_t>(std::lround((since2001 - whole) * 1e6));
    // A fraction such as 0.9999997 rounds to 1000000. It is held at the last microsecond, as a
    // carry into the seconds could overflow at the top of the range.
    if (usec >= 1000000) usec = 999999;
    return Node(plist_new_date(static_cast<std::int32_t>(whole), usec));
  }

  Result<Node> array(const Array& a, int depth) {
    Node out(plist_new_array());
    for (const Value& item : a) {
      Result<Node> n = convert(item, depth + 1);
      if (!n) return n;
      // release() hands the child over to the array, which frees it from then on. If a later item
      // fails, out frees the array with the children it already has.
      plist_array_append_item(out.get(), n->release());
    }
    return out;
  }

  Result<Node> dictionary(const Dictionary& d, int depth) {
    Node out(plist_new_dict());
    for (const auto& [key, item] : d) {
      // Keys go through the same check as strings, because they are also passed as C strings.
      if (Status st = checkText(key, "dictionary key"); !st) return st.error();
      Result<Node> n = convert(item, depth + 1);
      if (!n) return n;
      plist_dict_set_item(out.get(), key.c_str(), n->release());
    }
    return out;
  }
};

// Picks the message after libplist has returned no tree. It looks only at how the bytes begin, so
// it can name the form that was probably meant but not the place of the damage.
Error diagnoseUnparsable(std::string_view bytes, std::string_view source) {
  if (bytes.empty()) return makeError(prefixed(source, "empty, not a property list"));
  if (looksLikeBinaryPlist(bytes))
    return makeError(prefixed(source, "damaged binary property list (truncated or corrupt)"));
  if (looksLikeXmlPlist(bytes)) return makeError(prefixed(source, "malformed XML property list"));
  return makeError(prefixed(source, "not a property list (neither binary nor XML)"));
}

}  // namespace

// substr stops at the end of shorter input, so fewer than eight bytes simply compare unequal.
bool looksLikeBinaryPlist(std::string_view bytes) { return bytes.substr(0, 8) == "bplist00"; }

bool looksLikeXmlPlist(std::string_view bytes) {
  // Skips a UTF-8 byte order mark, which would otherwise hide the opening tag.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  return bytes.starts_with("<?xml") || bytes.starts_with("<!DOCTYPE plist") ||
         bytes.starts_with("<plist");
}

namespace {

// What the parser cannot be trusted with, found before it runs: it recurses
// per level and copies shared objects per reference.
std::optional<std::string> refusedBeforeParsing(std::string_view bytes) {
  // Whatever lacks the binary magic is measured as XML, including text that is neither form; that
  // is left for the parser to reject.
  if (!looksLikeBinaryPlist(bytes)) {
    if (xmlNestsDeeperThan(bytes, kMaxXmlElements)) return tooDeep();
    return std::nullopt;
  }
  if (binaryPlistHasNulString(bytes)) return "holds a string with a NUL character, which is not supported";
  // The value limit is the larger of the file size and 65536: a 1000-byte file may expand to 65536
  // values, a 200000-byte file to 200000.
  switch (binaryPlistShape(bytes, kMaxDepth, std::max<std::uint64_t>(bytes.size(), kMaxSharedValues))) {
    case BinaryPlistShape::Fine: return std::nullopt;
    case BinaryPlistShape::Damaged: return "damaged binary property list (truncated or corrupt)";
    case BinaryPlistShape::TooDeep: return tooDeep();
    case BinaryPlistShape::Loop: return "damaged binary property list (a container holds itself)";
    case BinaryPlistShape::TooLarge:
      return "shares containers so often that reading it would make too many values";
  }
  return std::nullopt;
}

}  // namespace

Result<Value> parsePlist(std::string_view bytes, std::string_view sourceName) {
  // libplist takes the length as 32 bits, so a larger size would be cut short by the cast below.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
    return makeError(prefixed(sourceName, "too large for a property list"));
  // Has to run before plist_from_memory, since the parser itself is what deep nesting or heavy
  // sharing would overload.
  if (std::optional<std::string> refused = refusedBeforeParsing(bytes))
    return makeError(prefixed(sourceName, *refused));
  plist_t root = nullptr;
  // Empty input skips the parser and leaves root null, so it gets its own message from
  // diagnoseUnparsable.
  if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) return diagnoseUnparsable(bytes, sourceName);
  // The tree is needed only while Reader copies from it; the guard frees it on success and failure
  // alike.
  Node guard(root);
  return Reader(sourceName).convert(root, 0);
}

Result<Dictionary> parsePlistDictionary(std::string_view bytes, std::string_view sourceName) {
  Result<Value> v = parsePlist(bytes, sourceName);
  if (!v) return v.error();
  // v is local, so the dictionary is moved out instead of copied.
  if (Dictionary* d = v->asDictionary()) return std::move(*d);
  return makeError(prefixed(sourceName, std::string("root is ") + typeName(v->type()) +
                                            ", expected a dictionary"));
}

Result<Value> readPlistFile(const std::string& hostPath) {
  // A read error is returned as it comes, while parse errors get hostPath in front through
  // parsePlist.
  Result<std::string> bytes = readWholeFile(hostPath);
  if (!bytes) return bytes.error();
  return parsePlist(*bytes, hostPath);
}

Result<Dictionary> readDictionaryFile(const std::string& hostPath) {
  Result<std::string> bytes = readWholeFile(hostPath);
  if (!bytes) return bytes.error();
  return parsePlistDictionary(*bytes, hostPath);
}

// Converts the whole value before encoding, so a value that cannot be written fails before any
// bytes are produced.
Result<std::string> serializePlist(const Value& value, PlistFormat format) {
  Result<Node> root = Writer().convert(value, 0);
  if (!root) return root.error();
  char* out = nullptr;
  std::uint32_t length = 0;
  if (format == PlistFormat::Binary) {
    plist_to_bin(root->get(), &out, &length);
  } else {
    plist_to_xml(root->get(), &out, &length);
  }
  // Success is judged by the buffer alone: out stays null when the encoder fails.
  if (!out) return makeError("cannot write property list: the encoder produced nothing");
  // Binary output can contain zero bytes, so the copy goes by length. It is made before the
  // encoder's buffer is freed.
  std::string bytes(out, length);
  // Each encoder's buffer goes back through its own free function.
  if (format == PlistFormat::Binary) {
    plist_to_bin_free(out);
  } else {
    plist_to_xml_free(out);
  }
  return bytes;
}

Status writePlistFile(const std::string& hostPath, const Value& value, PlistFormat format) {
  Result<std::string> bytes = serializePlist(value, format);
  // Serialising comes first, so a value that cannot be written leaves the file alone. Those
  // messages do not know the path, so it is added here.
  if (!bytes) return makeError(hostPath + ": " + bytes.error().message);
  return writeFileAtomically(hostPath, *bytes);
}

}  // namespace fdn
