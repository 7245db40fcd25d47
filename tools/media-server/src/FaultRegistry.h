// The faults in force, per request path, and how often each has struck.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "media_server/Fault.h"

namespace media_server {

class FaultRegistry {
 public:
  void set(std::string path, Fault fault);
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
  std::mutex mutex_;
  std::map<std::string, Entry> by_path_;
  std::map<std::string, Entry> by_target_;
};

}  // namespace media_server
