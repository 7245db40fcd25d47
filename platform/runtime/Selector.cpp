/*
 * Interns selector names, so that equal names share one record and selectors can be compared by
 * address. Lookups of known names share the lock; only a new name takes it exclusively. Names and
 * records sit in deques because growing at the end does not move them, which keeps the map's
 * string views and the SELs handed out valid.
 */
#include "runtime/Selector.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

struct SelectorTable {
  std::shared_mutex mutex;
  std::unordered_map<std::string_view, objc_selector*> byName;
  std::deque<std::string> names;           // stable storage for the names
  std::deque<objc_selector> selectors;     // stable storage for the records
  std::atomic<uint32_t> count{0};
};

SelectorTable& table() {
  static SelectorTable* t = new SelectorTable;  // lives for the whole process
  return *t;
}

}  // namespace

SEL sel_registerName(const char* name) {
  if (!name) return nullptr;
  SelectorTable& t = table();
  std::string_view key(name);
  {
    std::shared_lock lock(t.mutex);
    auto it = t.byName.find(key);
    if (it != t.byName.end()) return it->second;
  }
  std::unique_lock lock(t.mutex);
  // Another thread may have added the name between the two locks, so search again.
  auto it = t.byName.find(key);
  if (it != t.byName.end()) return it->second;
  const std::string& stored = t.names.emplace_back(name);
  objc_selector& s = t.selectors.emplace_back(
      objc_selector{stored.c_str(), t.count.load(std::memory_order_relaxed)});
  t.byName.emplace(std::string_view(stored), &s);
  t.count.store(s.index + 1, std::memory_order_release);
  return &s;
}

SEL sel_getUid(const char* name) { return sel_registerName(name); }
const char* sel_getName(SEL sel) { return sel ? sel->name : "<null selector>"; }
bool sel_isEqual(SEL a, SEL b) { return a == b; }

uint32_t rt::selectorCount() { return table().count.load(std::memory_order_acquire); }
