// A session: one libcurl multi handle driven by one network thread.
//
// Transfers started on a session share its connections (kept alive and reused,
// at most Settings::max_connections_per_host per host; with HTTP/2 over TLS
// they are multiplexed on one connection). Only http and https are spoken,
// on redirects too; TLS certificates are always verified.
//
//   auto session = net::Session::create({}).value();
//   net::Request req{net::Method::Get, "http://127.0.0.1:8080/a.bin"};
//   req.file = net::FileTarget{"/tmp/a.bin"};
//   session->start(std::move(req), {.on_complete = [](net::Outcome o) { ... }});
//
// Thread safety: every method may be called from any thread, including from a
// transfer's callbacks, except shutdown() and the destructor, which join the
// network thread: called from a callback they only stop the session (the
// thread then ends by itself once the callback returns). After shutdown()
// returns on another thread no callback of this session is running or will run.
#pragma once

#include <cstdint>
#include <memory>

#include "net/engine/Callbacks.h"
#include "net/engine/Request.h"
#include "net/engine/Result.h"
#include "net/engine/Settings.h"

namespace net {

namespace detail {
class Core;
}

using TransferId = std::uint64_t;

class Session {
 public:
  static Result<std::unique_ptr<Session>> create(Settings settings);
  ~Session();

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Queues a transfer; its callbacks report the rest (a bad URL, for one,
  // arrives as on_complete with an error). Fails only when the session is
  // stopping or stopped.
  Result<TransferId> start(Request request, TransferCallbacks callbacks);

  // Ends the transfer with ErrorCode::Cancelled; unknown or finished ids are ignored.
  void cancel(TransferId id);
  // Cancels every transfer started so far; the session stays usable.
  void cancel_all();
  // Refuses new transfers, lets the running ones finish, then stops the thread.
  void finish_and_stop();
  // Refuses new transfers, cancels the running ones and joins the thread.
  void shutdown();

  // True once the network thread has run its last callback.
  bool stopped() const;

 private:
  explicit Session(std::shared_ptr<detail::Core> core);
  std::shared_ptr<detail::Core> core_;
};

}  // namespace net
