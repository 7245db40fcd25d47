// A tweak's filter: which processes it is loaded into.
//
// The filter file is a property list holding a dictionary "Filter" with any of:
//   "Bundles"      array of bundle ids: the process's own, or one it has loaded
//   "Executables"  array of process names
//   "Classes"      array of runtime class names, one of which must exist
//   "Mode"         "Any": one matching list is enough
// Without "Mode", every list present must have a match. A filter with none of the
// three lists, or that is no valid property list, is invalid: such a tweak is
// skipped, never loaded everywhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace substrate {

struct ProcessIdentity {
  std::vector<std::string> bundleIds;  // the main bundle's first, then loaded bundles
  std::string executable;
  std::function<bool(const std::string&)> classExists;
};

enum class Verdict { Pass, Fail, Invalid };

struct FilterResult {
  Verdict verdict;
  std::string reason;  // why: the matching entry, or what did not match or parse
};

FilterResult evaluateFilter(std::string_view plistBytes, const ProcessIdentity& process);

}  // namespace substrate
