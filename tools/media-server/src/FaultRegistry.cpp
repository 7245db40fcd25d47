#include "FaultRegistry.h"

namespace media_server {

void FaultRegistry::set(std::string path, Fault fault) {
  std::lock_guard lock(mutex_);
  by_path_[std::move(path)] = Entry{std::move(fault), 0};
}

void FaultRegistry::clear() {
  std::lock_guard lock(mutex_);
  by_path_.clear();
  by_target_.clear();
}

Fault FaultRegistry::take(const std::string& path, const std::string& target,
                          const std::optional<Fault>& from_query, std::string_view method) {
  std::lock_guard lock(mutex_);
  Entry* entry = nullptr;
  if (auto it = by_path_.find(path); it != by_path_.end()) {
    entry = &it->second;
  } else if (from_query) {
    entry = &by_target_.try_emplace(target, Entry{*from_query, 0}).first->second;
  }
  if (!entry || !fault_applies(entry->fault, method)) return {};
  if (entry->passed < entry->fault.after) {
    ++entry->passed;
    return {};
  }
  if (entry->fault.times >= 0 && entry->hits >= entry->fault.times) return {};
  ++entry->hits;
  return entry->fault;
}

}  // namespace media_server
