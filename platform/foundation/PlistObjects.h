// Property-list values as objects and back: what user defaults, bundles'
// Info.plist files and other readers of property lists hand out.
//
//   bool -> NSNumber (a boolean)    integer -> NSNumber    real -> NSNumber
//   string -> NSString              data -> NSData          date -> NSDate
//   array -> NSArray                dictionary -> NSDictionary with NSString keys
//
// Going back, an object of any other class (or a dictionary key that is not a
// string) has no property-list form: the error names its class.
//
// Thread-safety: pure functions over the objects passed in.
#pragma once

#include "foundation/core/PlistValue.h"
#include "foundation/core/Result.h"
#include "runtime/ClassDef.h"

namespace fdn {

/// nil for a Null value.
Ref<NSObject> objectFromPlist(const Value& value);

Result<Value> plistFromObject(id object);

}  // namespace fdn
