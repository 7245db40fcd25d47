// What every source file of Fetchling may share: the text bundle.
#pragma once

#include "foundation/NSBundle.h"
#include "runtime/Ref.h"

// The resource bundle "Vantor.bundle" that holds Fetchling's texts, or nil.
extern Ref<NSBundle> tweakBundle;

// The bundle, searched once per process (thread-safe); the same result every call.
NSBundle* Vantor();

// The bundle's text for a key, from the default table; nil without a bundle, the key
// itself when the bundle has no text for it.
Ref<NSString> localizedText(const char* key);
