// The one place where UIKit writes its log lines (a refused presentation, a
// malformed alert), so that they all reach the system log the same way.
#pragma once

#include <string>

namespace uikit::detail {

// One line, as the platform logs it.
void logLine(const std::string& text);

// "<ClassName: 0x...>", the way log lines name an object.
std::string objectName(const void* object);

}  // namespace uikit::detail
