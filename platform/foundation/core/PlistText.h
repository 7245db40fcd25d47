// The readable text form of a property-list value, as descriptions print it:
//
//   {
//       Enabledvtr = 1;
//       name = "two words";
//       list = (
//           1,
//           2
//       );
//   }
//
// Booleans print as 1 and 0, data as <0a1b2c3d 4e>, dates as
// "2027-01-01 09:30:05 +0000", null as <null>. Strings made only of letters,
// digits and _$+-/:. stay bare; others are quoted with \" \\ \n \t \r and
// \Uxxxx for other control characters.
//
// Thread-safety: pure function.
#pragma once

#include <string>

#include "PlistValue.h"

namespace fdn {

std::string describeValue(const Value& value);

}  // namespace fdn
