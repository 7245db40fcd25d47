// Which switches keep an installed tweak off, said at the host's start: a
// tweak reads its switches once, at load, and does nothing while one is off,
// which otherwise looks like a tweak that does not work.
//
//   for (const auto& line : host::sim::switchesOff(installed.files)) std::cout << line << "\n";
//
// Main thread, after the tweaks have loaded (the user defaults are read then).
#pragma once

#include <string>
#include <vector>

namespace host::sim {

// One line per installed tweak that has a switch off, naming the switches and
// the command that turns them on; none when every switch is on.
std::vector<std::string> switchesOff(const std::vector<std::string>& installedFiles);

}  // namespace host::sim
