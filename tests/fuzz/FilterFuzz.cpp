// Any bytes given as a tweak's filter must give a verdict with a reason; a
// filter that passes names what matched, and the same bytes decide the same
// way for the same process every time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "substrate/Filter.h"

namespace {

const substrate::ProcessIdentity& process() {
  static const substrate::ProcessIdentity identity{
      {"com.example.videohost", "com.example.framework"},
      "host-sim",
      [](const std::string& name) { return name == "NSObject" || name.starts_with("YT"); }};
  return identity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  substrate::FilterResult first = substrate::evaluateFilter(bytes, process());
  if (first.reason.empty()) __builtin_trap();
  substrate::FilterResult again = substrate::evaluateFilter(bytes, process());
  if (again.verdict != first.verdict || again.reason != first.reason) __builtin_trap();
  if (first.verdict == substrate::Verdict::Pass &&
      first.reason.find("Bundles ") == std::string::npos &&
      first.reason.find("Executables ") == std::string::npos &&
      first.reason.find("Classes ") == std::string::npos)
    __builtin_trap();
  return 0;
}
