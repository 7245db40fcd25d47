/*
 * Keeps a session's count of live work and decides which one caller finishes its invalidation.
 * invalidate(), noteEnded() and noteHoldEnded() each change the state under lock_ and then ask
 * claimFinishLocked(), so the last of them to happen gets true. A task's id is reserved first and
 * the task tracked afterwards, and an invalidation can make either step fail.
 */
#include "SessionCore.h"

#include <chrono>

#include "foundation/NSOperationQueue.h"
#include "net/NSURLSessionConfiguration.h"
#include "net/NSURLSessionTask.h"

namespace net_detail {

namespace {

net::Settings settingsFrom(const NSURLSessionConfiguration& c) {
  net::Settings s;
  // Zero or a negative interval falls back to 60 seconds; 1.5 becomes 1500 ms. The connect timeout
  // takes the same value.
  double timeout = c.timeoutIntervalForRequest() > 0 ? c.timeoutIntervalForRequest() : 60.0;
  s.request_timeout = std::chrono::milliseconds(static_cast<long long>(timeout * 1000.0));
  s.connect_timeout = s.request_timeout;
  s.max_connections_per_host = c.HTTPMaximumConnectionsPerHost() > 0 ? c.HTTPMaximumConnectionsPerHost() : 6;
  s.ca_file = c.TLSTrustedCAFile();
  s.low_speed_bytes_per_second = c.lowSpeedLimit();
  s.low_speed_time = std::chrono::seconds(c.lowSpeedTime());
  return s;
}

}  // namespace

// configuration_ is declared before engines_ and so is set first; the pool's arguments must read
// the member, as the parameter has been moved from. A negative thread count becomes 0.
SessionCore::SessionCore(Ref<NSURLSessionConfiguration> configuration, Ref<NSObject> delegate,
                         Ref<NSOperationQueue> queue, bool shared)
    : configuration_(std::move(configuration)), queue_(std::move(queue)), shared_(shared),
      engines_(std::make_unique<EnginePool>(settingsFrom(*configuration_),
                                            static_cast<std::size_t>(std::max(configuration_->networkThreads(), 0L)))),
      delegate_(std::move(delegate)) {}

SessionCore::~SessionCore() = default;

Ref<NSObject> SessionCore::delegate() const {
  std::lock_guard hold(lock_);
  return delegate_;
}

unsigned long SessionCore::reserveTaskId() {
  std::lock_guard hold(lock_);
  // 0 can stand for refusal because ids start at 1.
  if (invalid_ && !shared_) return 0;
  return nextId_++;
}

bool SessionCore::trackTask(NSURLSessionTask* task) {
  std::lock_guard hold(lock_);
  if (invalid_ && !shared_) return false;
  tasks_.emplace(task->taskIdentifier(), Weak<NSURLSessionTask>(task));
  return true;
}

void SessionCore::noteLive() {
  std::lock_guard hold(lock_);
  ++live_;
}

bool SessionCore::noteHoldEnded() {
  std::lock_guard hold(lock_);
  --live_;
  return claimFinishLocked();
}

bool SessionCore::noteEnded(unsigned long identifier) {
  std::lock_guard hold(lock_);
  tasks_.erase(identifier);
  --live_;
  return claimFinishLocked();
}

bool SessionCore::invalidate() {
  std::lock_guard hold(lock_);
  if (shared_) return false;
  invalid_ = true;
  return claimFinishLocked();
}

std::vector<Ref<NSURLSessionTask>> SessionCore::tasks() const {
  std::vector<Ref<NSURLSessionTask>> out;
  std::lock_guard hold(lock_);
  for (const auto& [id, weak] : tasks_) {
    // The map holds weak references, so a task that is already gone is skipped; those returned are
    // kept alive by the caller's list.
    if (auto task = weak.lock()) out.push_back(std::move(task));
  }
  return out;
}

bool SessionCore::claimFinishLocked() {
  // With two tasks live, invalidate() gets false, the first noteEnded() false and the second true.
  // finishing_ then makes every later call false, such as a repeated invalidate().
  if (!invalid_ || live_ > 0 || finishing_) return false;
  finishing_ = true;
  return true;
}

// After this delegate() returns null, while a caller that already obtained the delegate keeps its
// own reference.
void SessionCore::releaseDelegate() {
  Ref<NSObject> leaving;
  {
    std::lock_guard hold(lock_);
    leaving = std::move(delegate_);
    delegate_ = nullptr;
  }
  // `leaving` goes here, outside the lock: its destructor may call back into the session.
}

void SessionCore::stopEngine() { engines_->finishAndStop(); }

}  // namespace net_detail
