/*
 * Runs transfers on one network thread around a libcurl multi handle. Public calls only leave
 * entries in commands_ under mutex_ and wake the loop; run() takes them as a batch, applies them,
 * lets libcurl work, ends finished and stalled transfers, and polls. A started transfer passes
 * through admit(), which attaches it at once or parks it in waiting_ until its origin has room.
 * However a running transfer ends, take_active() removes it and frees its slot, its completion is
 * reported, and admit_waiting() fills the slot.
 */
#include "Core.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>

#include "CurlError.h"
#include "CurlGlobal.h"
#include "CurlLibrary.h"

namespace net::detail {

namespace {

// The loop wakes at least this often; libcurl's own timers and the stall
// deadlines usually wake it sooner.
constexpr int kMaxWaitMs = 1000;

// Streams admitted per allowed connection where HTTP/2 may multiplex them.
constexpr std::size_t kStreamsPerConnection = 8;

// A peer that closes under a TLS write would otherwise kill the process:
// OpenSSL writes with plain write(). Blocked here, the write fails with EPIPE.
void block_sigpipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

Error cancelled_error(const std::string& url) {
  return Error{ErrorCode::Cancelled, "cancelled", 0, url};
}

}  // namespace

Result<std::shared_ptr<Core>> Core::create(Settings settings) {
  if (auto error = ensure_curl_global()) return *error;
  CURLM* multi = curl().multi_init();
  if (!multi) return Error{ErrorCode::Internal, "cannot create a multi handle", 0};
  CURLMcode rc = curl().multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, settings.max_connections_per_host);
  if (rc == CURLM_OK) {
    rc = curl().multi_setopt(multi, CURLMOPT_PIPELINING,
                           settings.multiplex ? static_cast<long>(CURLPIPE_MULTIPLEX)
                                              : static_cast<long>(CURLPIPE_NOTHING));
  }
  if (rc != CURLM_OK) {
    // The handle is otherwise released at the end of run(), which will not happen here because no
    // thread was launched.
    curl().multi_cleanup(multi);
    return Error{ErrorCode::Internal, std::string("cannot configure the multi handle: ") + curl().multi_strerror(rc), 0};
  }
  auto core = std::make_shared<Core>(std::move(settings), multi);
  core->launch();
  return core;
}

Core::Core(Settings settings, CURLM* multi) : settings_(std::move(settings)), multi_(multi) {}

Core::~Core() {
  // The thread owns a reference until it ends, so it is gone by now.
  if (thread_.joinable()) thread_.detach();
}

void Core::launch() {
  // run() tries this same lock near its end, so even a thread that finishes at once cannot touch
  // thread_ while it is being assigned.
  std::lock_guard lock(thread_mutex_);
  // The captured reference keeps the Core alive for as long as the thread runs. shared_from_this()
  // needs an existing shared_ptr, which is why create() launches after make_shared and the
  // constructor does not.
  thread_ = std::thread([self = shared_from_this()] { self->run(); });
  thread_id_ = thread_.get_id();
}

Result<TransferId> Core::start(Request request, TransferCallbacks callbacks) {
  TransferId id;
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) {
      return Error{ErrorCode::SessionStopped, "the session accepts no new transfers", 0, request.url};
    }
    id = next_id_++;
    commands_.starts.push_back({id, std::move(request), std::move(callbacks)});
  }
  // wake() locks mutex_ itself and the mutex is not recursive, so the block above has to release
  // it first.
  wake();
  return id;
}

void Core::cancel(TransferId id) {
  if (on_network_thread()) {
    // From a callback: silence the transfer's remaining libcurl callbacks now.
    if (auto it = active_.find(id); it != active_.end()) it->second->abort(Error{ErrorCode::Cancelled, "cancelled", 0});
  }
  {
    std::lock_guard lock(mutex_);
    commands_.cancels.push_back(id);
  }
  wake();
}

void Core::cancel_all() {
  if (on_network_thread()) {
    for (auto& [id, t] : active_) t->abort(Error{ErrorCode::Cancelled, "cancelled", 0});
  }
  {
    std::lock_guard lock(mutex_);
    // Ids rise from 1, so after ids 1 to 4 next_id_ is 5 and this one mark covers all four. A
    // transfer started later gets 5 or more and is left alone.
    commands_.cancel_below = next_id_;
  }
  wake();
}

void Core::finish_and_stop() {
  {
    std::lock_guard lock(mutex_);
    // Changed under the same lock as the draining flag, so the first batch that shows draining
    // also holds the last starts there can be. None can slip in after the loop ends.
    accepting_ = false;
    commands_.draining = true;
  }
  wake();
}

void Core::stop_now() {
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    commands_.stop_now = true;
  }
  wake();
}

void Core::join() {
  std::lock_guard lock(thread_mutex_);
  if (!thread_.joinable()) return;
  if (on_network_thread()) {
    thread_.detach();
  } else {
    // Waits with thread_mutex_ held. run() uses try_to_lock at its end, so the two cannot block
    // each other.
    thread_.join();
  }
}

void Core::wake() {
  std::lock_guard lock(mutex_);
  if (multi_) curl().multi_wakeup(multi_);
}

Core::Commands Core::take_commands() {
  std::lock_guard lock(mutex_);
  Commands taken = std::move(commands_);
  commands_ = Commands{};
  // Both are states rather than one-off requests.
  commands_.draining = taken.draining;
  commands_.stop_now = taken.stop_now;
  return taken;
}

void Core::run() {
  // Stored here as well as in launch(), because a callback may ask on_network_thread() before
  // launch() gets to its own assignment.
  thread_id_ = std::this_thread::get_id();
  block_sigpipe();
  for (;;) {
    Commands commands = take_commands();
    if (!apply(commands)) break;
    int running = 0;
    curl().multi_perform(multi_, &running);
    finish_done_transfers();
    expire_stalled();
    if (commands.draining && idle()) continue;  // re-check commands, then end
    curl().multi_poll(multi_, nullptr, 0, wait_budget_ms(), nullptr);
  }
  {
    // wake() checks and uses multi_ under this lock, so another thread cannot signal a handle that
    // is being destroyed. No transfer is attached by now: apply() returns false only when idle or
    // after cancelling everything.
    std::lock_guard lock(mutex_);
    curl().multi_cleanup(multi_);
    multi_ = nullptr;
  }
  if (settings_.on_stopped) settings_.on_stopped();
  stopped_ = true;
  // A thread that nobody is waiting for lets itself go, so that a stopped session
  // kept alive (for its last reports, say) holds no finished thread. A joiner holds
  // the lock while it waits; then it is the joiner's to end.
  std::unique_lock lock(thread_mutex_, std::try_to_lock);
  if (lock.owns_lock() && thread_.joinable()) thread_.detach();
}

bool Core::apply(Commands& commands) {
  if (commands.stop_now) {
    cancel_everything(commands.starts);
    return false;
  }
  for (Pending& p : commands.starts) {
    // A start and its cancel can arrive in one batch. Such a transfer never reaches libcurl; the
    // temporary ActiveTransfer exists just to report the cancellation through its callbacks.
    if (p.id < commands.cancel_below ||
        std::find(commands.cancels.begin(), commands.cancels.end(), p.id) != commands.cancels.end()) {
      std::string url = p.request.url;
      ActiveTransfer(p.id, std::move(p.request), std::move(p.callbacks)).complete_with(cancelled_error(url));
    } else {
      admit(std::move(p));
    }
  }
  // Starts were handled first, so an id is by now waiting, active or already ended. The lookup
  // that does not find it does nothing, which also makes repeated cancels harmless.
  for (TransferId id : commands.cancels) {
    cancel_waiting(id);
    cancel_active(id);
  }
  if (commands.cancel_below > 0) {
    // Queued ones first, so ending a running one admits none of them.
    std::vector<TransferId> doomed;
    for (auto& [origin, queue] : waiting_) {
      for (const Pending& p : queue) {
        if (p.id < commands.cancel_below) doomed.push_back(p.id);
      }
    }
    for (auto& [id, t] : active_) {
      if (id < commands.cancel_below) doomed.push_back(id);
    }
    for (TransferId id : doomed) {
      cancel_waiting(id);
      cancel_active(id);
    }
  }
  return !(commands.draining && idle());
}

std::size_t Core::admission_limit(const Origin& origin) const {
  if (settings_.max_connections_per_host <= 0) return SIZE_MAX;
  // With 6 connections per host, a TLS origin may run 48 transfers when multiplexing is on; a
  // plain one, or any with multiplexing off, may run 6.
  std::size_t per_connection = settings_.multiplex && origin.tls ? kStreamsPerConnection : 1;
  return static_cast<std::size_t>(settings_.max_connections_per_host) * per_connection;
}

void Core::admit(Pending p) {
  Origin origin = origin_of(p.request.url);
  auto& queue = waiting_[origin.key];
  // A newcomer starts directly only if nobody from its origin is queued; otherwise it would
  // overtake transfers started earlier.
  if (queue.empty() && running_[origin.key] < admission_limit(origin)) {
    attach(std::move(p), std::move(origin.key));
    return;
  }
  queue.push_back(std::move(p));
  ++waiting_count_;
}

void Core::admit_waiting(const std::string& key) {
  auto it = waiting_.find(key);
  while (it != waiting_.end() && !it->second.empty()) {
    if (running_[key] >= admission_limit(origin_of(it->second.front().request.url))) return;
    Pending next = std::move(it->second.front());
    it->second.pop_front();
    --waiting_count_;
    // A start that fails does not raise running_, so the loop goes straight on to the next in line
    // instead of leaving the slot empty.
    attach(std::move(next), key);
    it = waiting_.find(key);  // a callback of a failed start may have queued more
  }
  if (it != waiting_.end() && it->second.empty()) waiting_.erase(it);
}

void Core::attach(Pending p, std::string origin) {
  auto transfer = std::make_unique<ActiveTransfer>(p.id, std::move(p.request), std::move(p.callbacks));
  if (auto error = transfer->prepare(settings_)) {
    transfer->complete_with(std::move(*error));
    return;
  }
  CURLMcode rc = curl().multi_add_handle(multi_, transfer->handle());
  if (rc != CURLM_OK) {
    transfer->complete_with(Error{ErrorCode::Internal, std::string("cannot start: ") + curl().multi_strerror(rc), 0});
    return;
  }
  // Counted only once libcurl has accepted the handle. The failure paths above return with the
  // count unchanged, and take_active() reverses exactly this step.
  ++running_[origin];
  transfer->set_origin(std::move(origin));
  active_.emplace(p.id, std::move(transfer));
}

void Core::cancel_waiting(TransferId id) {
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    auto& queue = it->second;
    auto found = std::find_if(queue.begin(), queue.end(), [id](const Pending& p) { return p.id == id; });
    if (found == queue.end()) continue;
    Pending p = std::move(*found);
    queue.erase(found);
    --waiting_count_;
    if (queue.empty()) waiting_.erase(it);
    std::string url = p.request.url;
    ActiveTransfer(p.id, std::move(p.request), std::move(p.callbacks)).complete_with(cancelled_error(url));
    return;
  }
}

void Core::finish_done_transfers() {
  int left = 0;
  while (CURLMsg* msg = curl().multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* owner = nullptr;
    curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
    // Read before detach(), because removing the easy handle from the multi handle invalidates
    // msg.
    CURLcode code = msg->data.result;
    detach(static_cast<ActiveTransfer*>(owner)->id(), code);
  }
}

void Core::expire_stalled() {
  if (settings_.request_timeout.count() <= 0) return;
  Clock::time_point now = Clock::now();
  // Ids are collected first: detach_with() erases from active_ and may attach waiting transfers,
  // neither of which may happen under the iteration.
  std::vector<TransferId> stalled;
  for (auto& [id, t] : active_) {
    if (t->waiting_for_data() && now - t->last_activity() >= settings_.request_timeout) stalled.push_back(id);
  }
  for (TransferId id : stalled) {
    std::string message = "no data for " + std::to_string(settings_.request_timeout.count()) + " ms";
    detach_with(id, Error{ErrorCode::TimedOut, std::move(message), 0, active_.at(id)->url()});
  }
}

int Core::wait_budget_ms() const {
  int budget = kMaxWaitMs;
  if (settings_.request_timeout.count() <= 0) return budget;
  Clock::time_point now = Clock::now();
  for (const auto& [id, t] : active_) {
    if (!t->waiting_for_data()) continue;
    // Rounded up so that the poll does not end just short of the deadline: 599.7 ms left gives
    // 600, while rounding down would spin with zero waits through the last fraction. A deadline
    // already past clamps to 0, and the budget only ever shrinks from transfer to transfer.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(t->last_activity() + settings_.request_timeout - now);
    budget = std::clamp(static_cast<int>(left.count()), 0, budget);
  }
  return budget;
}

void Core::cancel_active(TransferId id) {
  auto it = active_.find(id);
  if (it == active_.end()) return;
  detach_with(id, cancelled_error(it->second->url()));
}

void Core::cancel_everything(std::vector<Pending>& left) {
  for (auto& [origin, queue] : waiting_) {
    for (Pending& p : queue) left.push_back(std::move(p));
  }
  // Emptied before the running transfers are cancelled, so that admit_waiting() finds nothing to
  // start in their place.
  waiting_.clear();
  waiting_count_ = 0;
  // waiting_ is ordered by origin, and its entries were appended behind newer starts. Sorting by
  // id reports the cancellations in start order.
  std::sort(left.begin(), left.end(), [](const Pending& a, const Pending& b) { return a.id < b.id; });
  for (Pending& p : left) {
    std::string url = p.request.url;
    ActiveTransfer(p.id, std::move(p.request), std::move(p.callbacks)).complete_with(cancelled_error(url));
  }
  std::vector<TransferId> ids;
  for (auto& [id, t] : active_) ids.push_back(id);
  for (TransferId id : ids) cancel_active(id);
}

std::unique_ptr<ActiveTransfer> Core::take_active(TransferId id) {
  auto it = active_.find(id);
  if (it == active_.end()) return nullptr;
  std::unique_ptr<ActiveTransfer> t = std::move(it->second);
  active_.erase(it);
  curl().multi_remove_handle(multi_, t->handle());
  // An origin with nothing running loses its entry, so the map does not grow with every host ever
  // contacted.
  if (--running_[t->origin()] == 0) running_.erase(t->origin());
  return t;
}

void Core::detach(TransferId id, CURLcode code) {
  std::unique_ptr<ActiveTransfer> t = take_active(id);
  if (!t) return;
  // The slot is already free and t is still owned here, so the origin it holds stays valid for
  // admit_waiting() after the completion callbacks have run.
  t->complete(code);
  admit_waiting(t->origin());
}

void Core::detach_with(TransferId id, Error error) {
  std::unique_ptr<ActiveTransfer> t = take_active(id);
  if (!t) return;
  t->complete_with(std::move(error));
  admit_waiting(t->origin());
}

}  // namespace net::detail
