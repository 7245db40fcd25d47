/*
 * Forwards each operation to a shared Core; creation passes on the Core's error, and destruction
 * stops and joins it.
 */
#include "net/engine/Session.h"

#include "Core.h"

namespace net {

Result<std::unique_ptr<Session>> Session::create(Settings settings) {
  auto core = detail::Core::create(std::move(settings));
  if (!core) return core.error();
  return std::unique_ptr<Session>(new Session(std::move(core).value()));
}

Session::Session(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}

Session::~Session() { shutdown(); }

Result<TransferId> Session::start(Request request, TransferCallbacks callbacks) {
  return core_->start(std::move(request), std::move(callbacks));
}

void Session::cancel(TransferId id) { core_->cancel(id); }
void Session::cancel_all() { core_->cancel_all(); }
void Session::finish_and_stop() { core_->finish_and_stop(); }

// The destructor calls this again after an explicit shutdown, so stop_now() and join() can each
// run twice on the same Core.
void Session::shutdown() {
  core_->stop_now();
  core_->join();
}

bool Session::stopped() const { return core_->stopped(); }

}  // namespace net
