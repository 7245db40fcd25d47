// Autorelease pools: a scope that releases, at its end, the objects handed to
// autorelease() inside it. Results of sends are strong Refs, so little code needs
// this; load-time entries and run-loop turns still run inside a pool, so that an
// object handed over "to be released later" goes at a well-defined point.
// Per thread; pools nest. An object autoreleased with no pool is released when its
// thread ends.
#pragma once

#include <cstddef>

#include "runtime/Types.h"

namespace rt {

class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  size_t mark_;
};

// Takes over one reference to obj and releases it when the innermost pool ends.
id autorelease(id obj);

}  // namespace rt
