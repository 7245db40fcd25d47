// Pools of threads that run work items in FIFO order, each item inside an
// autorelease pool. One shared pool stands behind the global queues and the
// operation queues; a room whose work holds a thread for long (an export) keeps
// a pool of its own, so that work never takes a shared worker.
//
//   static fdn::WorkerPool* exports = new fdn::WorkerPool(0);
//   if (!exports->post([job] { job->run(); })) { /* no thread could start */ }
//
// An idle thread is woken last-idle first. A light load then keeps landing on
// the same one or two threads, whose stacks, caches and allocator arenas are
// already warm, while the rest of the pool sleeps and touches no memory; waking
// in arrival order would walk the items round every thread, and each thread
// would in time hold the memory of the biggest item it ever ran. An item never
// waits for another to finish: when no thread is idle or already on its way to
// the queue, the pool starts one more (work may block: a lock, a wait on another
// item, a long export), up to 64.
//
// Threads never end, so a pool lives as long as the process: it is made with
// new and never deleted.
//
// Thread-safety: post() and count() may be called from any thread, from a work
// item too.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace fdn {

class WorkerPool {
 public:
  // Starts `threads` threads at once; more start as the load asks for them.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool() = delete;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False (and the work dropped) only when the pool has no thread at all and
  // none could be started.
  bool post(std::function<void()> work);
  // Threads in the pool, and those of them waiting for work (for tests and reports).
  unsigned count();
  unsigned idleCount();

 private:
  // A thread waiting for work; it lives on that thread's stack.
  struct Idler {
    std::condition_variable wake;
    bool called = false;
  };
  static constexpr unsigned kMaxThreads = 64;

  bool growLocked();
  void loop();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::vector<Idler*> idle_;  // the most recently idle last
  unsigned count_ = 0;
  unsigned waking_ = 0;  // called or just started, not yet looking at the queue
};

// The shared pool (one thread per core, at least four).
void runOnWorker(std::function<void()> work);
unsigned workerCount();

}  // namespace fdn
