// The faults in force, per request path, and how often each has struck.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media_server/Fault.h"

namespace media_server {

class FaultRegistry {
 public:
  // Each request of the path meets the first of `faults` still in force:
  // one whose `times` are used up hands the next request on to the one after.
  void set(std::string path, std::vector<Fault> faults);
  void clear();

  // The fault this request meets (kind None when none), counted against the
  // fault's `after` and `times`. A fault set for the path wins over one in the query;
  // query faults are counted per full target.
  Fault take(const std::string& path, const std::string& target, const std::optional<Fault>& from_query,
             std::string_view method);

 private:
  struct Entry {
    Fault fault;
    int hits = 0;
    int passed = 0;  // matching requests served normally before the fault's first
  };
  static Fault take(Entry& entry, std::string_view method, bool& used_up);
  std::mutex mutex_;
  std::map<std::string, std::vector<Entry>> by_path_;
  std::map<std::string, Entry> by_target_;
};

}  // namespace media_server
