#include "substrate/Filter.h"

#include <optional>

#include "foundation/core/Plist.h"

namespace substrate {
namespace {

// The strings of a list; nullopt when the key is absent (a list of another
// type counts as present and matches nothing).
std::optional<std::vector<std::string>> stringArray(const fdn::Value* value) {
  if (!value) return std::nullopt;
  std::vector<std::string> out;
  if (const fdn::Array* items = value->asArray()) {
    for (const fdn::Value& item : *items)
      if (const std::string* text = item.asString()) out.push_back(*text);
  }
  return out;
}

struct ListCheck {
  const char* key;
  std::function<bool(const std::string&)> matches;
};

}  // namespace

FilterResult evaluateFilter(std::string_view bytes, const ProcessIdentity& process) {
  // The shared reader refuses what libplist would misread: a string holding a
  // NUL (cut there, so "id\0other" would name "id"), bytes that are not UTF-8,
  // nesting too deep for the stack.
  fdn::Result<fdn::Value> root = fdn::parsePlist(bytes, "filter");
  if (!root) return {Verdict::Invalid, "not a valid property list (" + root.error().message + ")"};
  const fdn::Dictionary* top = root->asDictionary();
  if (!top) return {Verdict::Invalid, "root is not a dictionary"};
  const fdn::Value* filterValue = top->find("Filter");
  const fdn::Dictionary* filter = filterValue ? filterValue->asDictionary() : nullptr;
  if (!filter) return {Verdict::Invalid, "no \"Filter\" dictionary"};

  const fdn::Value* mode = filter->find("Mode");
  bool any = mode && mode->asString() && *mode->asString() == "Any";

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
    auto list = stringArray(filter->find(check.key));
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
