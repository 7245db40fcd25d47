// Descriptions and equality of any object, as `%@` prints them: the object's own
// `description` when it answers one, else "<ClassName: 0xADDRESS>"; "(null)" for nil.
#pragma once

#include <string>

#include "runtime/Types.h"

std::string describe(id obj);
// isEqual: when the object answers it, identity otherwise; nil equals only nil.
bool objectsEqual(id a, id b);
