// The network thread of a Session and the multi handle it drives.
//
// Other threads talk to it only through the command lists under mutex_ and
// curl_multi_wakeup(); the multi handle and the active transfers belong to the
// network thread alone. The thread holds a shared reference to the Core, so a
// Core stopped from one of its own callbacks outlives its Session safely.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ActiveTransfer.h"
#include "Origin.h"
#include "net/engine/Session.h"

namespace net::detail {

class Core : public std::enable_shared_from_this<Core> {
 public:
  static Result<std::shared_ptr<Core>> create(Settings settings);
  explicit Core(Settings settings, CURLM* multi);
  ~Core();

  Result<TransferId> start(Request request, TransferCallbacks callbacks);
  void cancel(TransferId id);
  void cancel_all();
  void finish_and_stop();
  void stop_now();
  // Joins the network thread, or lets it go when called on it.
  void join();
  bool stopped() const { return stopped_.load(); }

 private:
  struct Pending {
    TransferId id;
    Request request;
    TransferCallbacks callbacks;
  };
  struct Commands {
    std::vector<Pending> starts;
    std::vector<TransferId> cancels;
    TransferId cancel_below = 0;  // every id under this one is cancelled
    bool draining = false;
    bool stop_now = false;
  };

  void launch();
  void run();
  Commands take_commands();
  // Returns false when the loop should end.
  bool apply(Commands& commands);
  // Queues the transfer behind its host's running ones, or starts it.
  void admit(Pending pending);
  void attach(Pending pending, std::string origin);
  void admit_waiting(const std::string& origin);
  std::size_t admission_limit(const Origin& origin) const;
  void cancel_waiting(TransferId id);
  bool idle() const { return active_.empty() && waiting_count_ == 0; }
  void finish_done_transfers();
  void expire_stalled();
  int wait_budget_ms() const;
  void cancel_active(TransferId id);
  void cancel_everything(std::vector<Pending>& left);
  // Removes a running transfer from libcurl and from the host's count.
  std::unique_ptr<ActiveTransfer> take_active(TransferId id);
  void detach(TransferId id, CURLcode code);
  void detach_with(TransferId id, Error error);
  bool on_network_thread() const { return std::this_thread::get_id() == thread_id_.load(); }
  void wake();

  const Settings settings_;
  CURLM* multi_;  // null once the thread has ended; guarded by mutex_ for wake()

  mutable std::mutex mutex_;
  Commands commands_;
  bool accepting_ = true;
  TransferId next_id_ = 1;

  std::mutex thread_mutex_;
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};
  std::atomic<bool> stopped_{false};

  // Network thread only.
  std::map<TransferId, std::unique_ptr<ActiveTransfer>> active_;
  // Transfers not yet handed to libcurl, by origin, in start order.
  std::map<std::string, std::deque<Pending>> waiting_;
  std::map<std::string, std::size_t> running_;
  std::size_t waiting_count_ = 0;
};

}  // namespace net::detail
