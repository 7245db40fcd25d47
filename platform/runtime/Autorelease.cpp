/*
 * Keeps one stack of pending objects per thread; a pool notes the stack's height when it opens and
 * releases whatever lies above it when it closes.
 */
#include "runtime/Autorelease.h"

#include <vector>

#include "runtime/Object.h"

namespace rt {
namespace {

struct PoolStack {
  std::vector<NSObject*> objects;
  ~PoolStack() { drainTo(0); }
  void drainTo(size_t mark) {
    while (objects.size() > mark) {
      NSObject* o = objects.back();
      // Popped before the release, which may push onto this same vector.
      objects.pop_back();
      o->release();  // may autorelease more; the loop sees those too
    }
  }
};

PoolStack& stack() {
  thread_local PoolStack s;
  return s;
}

}  // namespace

AutoreleasePool::AutoreleasePool() : mark_(stack().objects.size()) {}
AutoreleasePool::~AutoreleasePool() { stack().drainTo(mark_); }

id autorelease(id obj) {
  if (obj) stack().objects.push_back(obj);
  return obj;
}

}  // namespace rt
