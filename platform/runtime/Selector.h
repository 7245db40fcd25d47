// Interned selectors. Two registrations of the same name give the same SEL; the
// SEL's index is dense (0, 1, 2, ...) and never changes. Thread-safe.
#pragma once

#include "runtime/Types.h"

SEL sel_registerName(const char* name);
SEL sel_getUid(const char* name);
const char* sel_getName(SEL sel);
bool sel_isEqual(SEL a, SEL b);

namespace rt {
// Number of selectors interned so far: the size a complete dispatch table needs.
uint32_t selectorCount();
}  // namespace rt

// Short spelling for code that names selectors: sel("setRenderer:").
inline SEL sel(const char* name) { return sel_registerName(name); }
