/*
 * Spreads a session's transfers over several engines, each a net::Session, and limits how many
 * plain-http transfers run at once per origin. A started transfer gets a ticket and is either
 * launched or queued for its origin; when one ends, its wrapped completion frees the place and
 * admits the next in line. Other URLs go straight to engine 0 and are not counted per origin.
 * Methods ending in Locked expect the caller to hold the pool's lock, and failures found under it
 * are collected and reported after it is released.
 */
#include "EnginePool.h"

#include <algorithm>
#include <cctype>

namespace net_detail {

namespace {

// Plain-http transfers of one session run on at most this many threads.
constexpr std::size_t kMaxEngines = 6;

net::Error stoppedError(const std::string& url) {
  return net::Error{net::ErrorCode::SessionStopped, "the session accepts no new transfers", 0, url};
}

net::Error cancelledError(const std::string& url) {
  return net::Error{net::ErrorCode::Cancelled, "cancelled", 0, url};
}

using Failures = std::vector<std::pair<net::TransferCallbacks, net::Error>>;

// Call without the pool's lock: these callbacks are the wrapped ones, which take it again in
// ended().
void report(Failures& failures) {
  for (auto& [callbacks, error] : failures) {
    if (callbacks.on_complete) callbacks.on_complete(net::Outcome{std::move(error), std::nullopt, {}, 0});
  }
}

}  // namespace

std::string plainHttpOrigin(const std::string& url) {
  constexpr std::string_view scheme = "http://";
  if (url.size() <= scheme.size()) return "";
  std::string lowered(url.substr(0, url.find_first_of("/?#", scheme.size())));
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.compare(0, scheme.size(), scheme) != 0 || lowered.size() == scheme.size()) return "";
  return lowered;
}

// The engine count is the smallest of the per-host limit, the requested threads and kMaxEngines,
// with 0 threads meaning no request: a limit of 6 with 0 threads gives 6, a limit of 2 with 4
// threads gives 2. Engine 0 is made at once, so a failure shows in the first start().
EnginePool::EnginePool(net::Settings settings, std::size_t threads)
    : settings_(std::move(settings)),
      engineLimit_(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(settings_.max_connections_per_host, 1L)),
                                           1, threads > 0 ? std::min(threads, kMaxEngines) : kMaxEngines)),
      engines_(engineLimit_),
      busy_(engineLimit_, 0) {
  std::lock_guard hold(lock_);
  if (!engineLocked(0)) accepting_ = false;
}

EnginePool::~EnginePool() {
  {
    std::lock_guard hold(lock_);
    accepting_ = false;
    // Emptied before the engines shut down, so a transfer ending meanwhile finds nothing to admit
    // and no drain to conclude.
    waiting_.clear();
    draining_ = false;
  }
  // Not under the lock: a transfer that ends meanwhile reports through it.
  for (auto& engine : engines_) {
    if (engine) engine->shutdown();
  }
}

// Makes an engine on first use. A failed slot stays empty and is tried again on the next call,
// while error_ keeps the first failure.
net::Session* EnginePool::engineLocked(std::size_t index) {
  if (!engines_[index]) {
    auto made = net::Session::create(settings_);
    if (!made) {
      if (!error_) error_ = made.error();
      return nullptr;
    }
    engines_[index] = std::move(made).value();
  }
  return engines_[index].get();
}

// Ties go to the lowest index. Engines not yet made count 0, so busy counts of 1, 0, 0 pick index
// 1 and bring up a second engine before the first is shared.
std::size_t EnginePool::leastBusyLocked() {
  return static_cast<std::size_t>(std::min_element(busy_.begin(), busy_.end()) - busy_.begin());
}

net::Result<std::uint64_t> EnginePool::start(net::Request request, net::TransferCallbacks callbacks) {
  std::lock_guard hold(lock_);
  if (!accepting_) return error_ ? *error_ : stoppedError(request.url);
  std::uint64_t ticket = nextTicket_++;
  std::string origin = plainHttpOrigin(request.url);
  Waiting w{ticket, std::move(request), wrapped(ticket, std::move(callbacks))};
  if (origin.empty()) {
    if (auto error = launchLocked(w, 0, "")) return *error;
    return ticket;
  }
  auto& queue = waiting_[origin];
  // The empty-queue test keeps arrival order: a new request must not overtake those already
  // waiting. With a limit of 6, the seventh request to an origin is queued.
  if (queue.empty() && perOrigin_[origin] < settings_.max_connections_per_host) {
    if (auto error = launchLocked(w, leastBusyLocked(), origin)) return *error;
    return ticket;
  }
  queue.push_back(std::move(w));
  return ticket;
}

std::optional<net::Error> EnginePool::launchLocked(Waiting& w, std::size_t index, std::string origin) {
  net::Session* engine = engineLocked(index);
  // When another engine cannot be made, the transfer falls back to engine 0. The changed index is
  // also what gets recorded, so ended() lowers the right busy count.
  if (!engine && index != 0) {
    index = 0;
    engine = engineLocked(0);
  }
  if (!engine) return error_;
  auto started = engine->start(std::move(w.request), std::move(w.callbacks));
  if (!started) return started.error();
  // Counted only once the engine has accepted the transfer. The lock is still held, so a
  // completion on another thread waits in ended() until the running_ entry exists.
  ++busy_[index];
  if (!origin.empty()) ++perOrigin_[origin];
  running_[w.ticket] = Running{index, started.value(), std::move(origin)};
  return std::nullopt;
}

net::TransferCallbacks EnginePool::wrapped(std::uint64_t ticket, net::TransferCallbacks callbacks) {
  auto inner = std::move(callbacks.on_complete);
  callbacks.on_complete = [this, ticket, inner = std::move(inner)](net::Outcome outcome) {
    // The place is freed before the client hears of the end, so a transfer started from its
    // callback already sees the new counts. The closure holds a bare pointer to the pool, which
    // must outlive it.
    ended(ticket);
    if (inner) inner(std::move(outcome));
  };
  return callbacks;
}

void EnginePool::ended(std::uint64_t ticket) {
  Failures failed;
  {
    std::lock_guard hold(lock_);
    auto it = running_.find(ticket);
    // Transfers cancelled while waiting or refused at launch were never counted, so there is
    // nothing to undo.
    if (it == running_.end()) return;
    Running r = std::move(it->second);
    running_.erase(it);
    --busy_[r.engine];
    if (!r.origin.empty()) {
      --perOrigin_[r.origin];
      admitLocked(r.origin, failed);
    }
    // Tests each queue, since start() leaves an empty one behind for an origin whose transfers
    // launched directly.
    bool nothingWaits = std::all_of(waiting_.begin(), waiting_.end(), [](const auto& q) { return q.second.empty(); });
    if (draining_ && nothingWaits) {
      draining_ = false;
      for (auto& engine : engines_) {
        if (engine) engine->finish_and_stop();
      }
    }
  }
  report(failed);
}

void EnginePool::admitLocked(const std::string& origin, Failures& failed) {
  auto it = waiting_.find(origin);
  // Loops because a failed launch takes no place, so the next in line gets its try. The callbacks
  // are copied first, as launchLocked moves them away.
  while (it != waiting_.end() && !it->second.empty() && perOrigin_[origin] < settings_.max_connections_per_host) {
    Waiting next = std::move(it->second.front());
    it->second.pop_front();
    net::TransferCallbacks kept = next.callbacks;
    if (auto error = launchLocked(next, leastBusyLocked(), origin)) failed.emplace_back(std::move(kept), *error);
  }
  if (it != waiting_.end() && it->second.empty()) waiting_.erase(it);
}

void EnginePool::cancel(std::uint64_t ticket) {
  Failures cancelled;
  {
    std::lock_guard hold(lock_);
    if (auto it = running_.find(ticket); it != running_.end()) {
      // The entry stays in running_ until the engine reports the end, so the place is not given
      // away early.
      if (engines_[it->second.engine]) engines_[it->second.engine]->cancel(it->second.id);
      return;
    }
    for (auto& [origin, queue] : waiting_) {
      auto found = std::find_if(queue.begin(), queue.end(), [ticket](const Waiting& w) { return w.ticket == ticket; });
      if (found == queue.end()) continue;
      // Its wrapper finds no running entry and goes straight on to the task.
      net::TransferCallbacks callbacks = std::move(found->callbacks);
      std::string url = found->request.url;
      queue.erase(found);
      cancelled.emplace_back(std::move(callbacks), cancelledError(url));
      break;
    }
  }
  report(cancelled);
}

void EnginePool::finishAndStop() {
  std::lock_guard hold(lock_);
  accepting_ = false;
  bool nothingWaits = std::all_of(waiting_.begin(), waiting_.end(), [](const auto& q) { return q.second.empty(); });
  if (!nothingWaits) {
    // Queued transfers are still admitted after accepting_ is cleared; ended() stops the engines
    // once the last of them has been launched.
    draining_ = true;
    return;
  }
  for (auto& engine : engines_) {
    if (engine) engine->finish_and_stop();
  }
}

}  // namespace net_detail
