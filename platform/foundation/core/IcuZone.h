// What a TimeZone holds: ICU's zone under the name it was asked for. Private
// to this layer; callers see TimeZone only.
#pragma once

#include <unicode/timezone.h>

#include <memory>
#include <string>

#include "TimeZone.h"

namespace fdn {

struct TimeZone::Rules {
  std::string name;
  std::unique_ptr<const icu::TimeZone> zone;  ///< Never null; const calls are thread-safe.
};

}  // namespace fdn
