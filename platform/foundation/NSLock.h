// NSLock: mutual exclusion between threads; not recursive.
#pragma once

#include <mutex>

#include "runtime/ClassDef.h"

class NSLock : public NSObject {
  RT_DECLARE_CLASS(NSLock, NSObject)
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool tryLock() { return m_.try_lock(); }

 private:
  std::mutex m_;
};
