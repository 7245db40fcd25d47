#include "substrate/Filter.h"

#include <plist/plist.h>

#include <memory>
#include <optional>

namespace substrate {
namespace {

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// The whole string, read by length: a binary list may hold a NUL inside a
// string, and the NUL-terminated accessor aborts the process on one.
std::string stringOf(plist_t node) {
  uint64_t length = 0;
  const char* p = plist_get_string_ptr(node, &length);
  return p ? std::string(p, length) : std::string();
}

std::optional<std::vector<std::string>> stringArray(plist_t node) {
  if (!node) return std::nullopt;
  std::vector<std::string> out;
  if (plist_get_node_type(node) != PLIST_ARRAY) return out;
  for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
    plist_t item = plist_array_get_item(node, i);
    if (plist_get_node_type(item) == PLIST_STRING) out.push_back(stringOf(item));
  }
  return out;
}

struct ListCheck {
  const char* key;
  std::function<bool(const std::string&)> matches;
};

}  // namespace

FilterResult evaluateFilter(std::string_view bytes, const ProcessIdentity& process) {
  plist_t root = nullptr;
  if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root)
    return {Verdict::Invalid, "not a valid property list"};
  PlistPtr guard(root, &plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) return {Verdict::Invalid, "root is not a dictionary"};
  plist_t filter = plist_dict_get_item(root, "Filter");
  if (!filter || plist_get_node_type(filter) != PLIST_DICT)
    return {Verdict::Invalid, "no \"Filter\" dictionary"};

  bool any = false;
  if (plist_t mode = plist_dict_get_item(filter, "Mode"); mode && plist_get_node_type(mode) == PLIST_STRING)
    any = stringOf(mode) == "Any";

  const ListCheck checks[] = {
      {"Bundles",
       [&](const std::string& id) {
         for (const auto& b : process.bundleIds)
           if (b == id) return true;
         return false;
       }},
      {"Executables", [&](const std::string& name) { return name == process.executable; }},
      {"Classes",
       [&](const std::string& name) { return process.classExists && process.classExists(name); }},
  };

  int listsPresent = 0;
  std::string matched, missed;
  for (const auto& check : checks) {
    auto list = stringArray(plist_dict_get_item(filter, check.key));
    if (!list) continue;
    ++listsPresent;
    std::string hit;
    for (const auto& entry : *list)
      if (check.matches(entry)) {
        hit = entry;
        break;
      }
    if (!hit.empty()) {
      matched += (matched.empty() ? "" : ", ") + std::string(check.key) + " " + hit;
      if (any) return {Verdict::Pass, matched};
    } else {
      missed += (missed.empty() ? "" : ", ") + std::string("no ") + check.key + " match";
      if (!any) return {Verdict::Fail, missed};
    }
  }
  if (listsPresent == 0) return {Verdict::Invalid, "filter names no bundles, executables or classes"};
  if (any) return {Verdict::Fail, missed};
  return {Verdict::Pass, matched};
}

}  // namespace substrate
