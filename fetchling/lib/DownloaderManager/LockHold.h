// An NSLock held for a scope:  { qd::Hold hold(_lock); ... }
#pragma once

#include "foundation/NSLock.h"

namespace qd {

class Hold {
 public:
  explicit Hold(NSLock* lock) : lock_(lock) { lock_->lock(); }
  ~Hold() { lock_->unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  NSLock* lock_;
};

}  // namespace qd
