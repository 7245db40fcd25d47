/*
 * Picks the fault for each request and counts it, with lookup and counting under one lock so that
 * two connections cannot both use up a last strike.
 */
#include "FaultRegistry.h"

namespace media_server {

void FaultRegistry::set(std::string path, std::vector<Fault> faults) {
  std::vector<Entry> entries;
  for (auto& fault : faults) entries.push_back(Entry{std::move(fault), 0});
  std::lock_guard lock(mutex_);
  // Replaces the path's former list, so its counts start again from zero.
  by_path_[std::move(path)] = std::move(entries);
}

void FaultRegistry::clear() {
  std::lock_guard lock(mutex_);
  by_path_.clear();
  by_target_.clear();
}

Fault FaultRegistry::take(const std::string& path, const std::string& target,
                          const std::optional<Fault>& from_query, std::string_view method) {
  std::lock_guard lock(mutex_);
  bool used_up = false;
  if (auto it = by_path_.find(path); it != by_path_.end()) {
    for (Entry& entry : it->second) {
      Fault fault = take(entry, method, used_up);
      // An entry that does not match the method, or is still letting requests pass, also ends the
      // walk; only a spent one yields to the next.
      if (!used_up) return fault;
    }
    return {};
  }
  if (!from_query) return {};
  // try_emplace keeps an entry already stored for this target, so its counts carry on across
  // requests.
  return take(by_target_.try_emplace(target, Entry{*from_query, 0}).first->second, method, used_up);
}

// The fault `entry` gives this request (kind None: served normally), counted
// against its `after` and `times`; `used_up` when its times are spent.
Fault FaultRegistry::take(Entry& entry, std::string_view method, bool& used_up) {
  used_up = false;
  if (!fault_applies(entry.fault, method)) return {};
  if (entry.passed < entry.fault.after) {
    ++entry.passed;
    return {};
  }
  if (entry.fault.times >= 0 && entry.hits >= entry.fault.times) {
    used_up = true;
    return {};
  }
  ++entry.hits;
  return entry.fault;
}

}  // namespace media_server
