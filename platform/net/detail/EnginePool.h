// The network threads of one session: one engine session per thread.
//
// A single thread that receives every body and writes it to its file caps a
// session at what one core can copy. Plain-http transfers (one connection
// each: nothing to multiplex) are therefore spread over several engine
// sessions, each started on the one with the fewest transfers running. The
// per-host limit is kept here for them: beyond it, transfers wait in start
// order and hold nothing. HTTPS transfers all go to the first engine session,
// so that a server offering HTTP/2 gets them as streams of one connection, and
// the engine keeps their per-host limit itself.
//
// Every transfer gets a ticket; cancel() takes it, whether the transfer is
// waiting here or running in an engine session.
//
// Thread-safety: every method may be called from any thread, from a
// transfer's callbacks too. Lock order: the pool's lock, then an engine's.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/engine/Session.h"

namespace net_detail {

class EnginePool {
 public:
  // `threads`: at most this many network threads; 0 leaves it to the per-host limit.
  explicit EnginePool(net::Settings settings, std::size_t threads = 0);
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // The reason no engine session could be made, if so.
  const std::optional<net::Error>& error() const { return error_; }

  // A ticket for the transfer, or the error that prevents it. The callbacks
  // come as the engine's do (see net/engine/Callbacks.h).
  net::Result<std::uint64_t> start(net::Request request, net::TransferCallbacks callbacks);
  void cancel(std::uint64_t ticket);
  // Refuses new transfers, lets the running and waiting ones end, then stops.
  void finishAndStop();

 private:
  struct Waiting {
    std::uint64_t ticket;
    net::Request request;
    net::TransferCallbacks callbacks;
  };
  struct Running {
    std::size_t engine;
    net::TransferId id;
    std::string origin;  // empty for transfers the pool does not count
  };

  net::Session* engineLocked(std::size_t index);
  std::size_t leastBusyLocked();
  // Hands the transfer to an engine; the lock is held.
  std::optional<net::Error> launchLocked(Waiting& w, std::size_t engine, std::string origin);
  net::TransferCallbacks wrapped(std::uint64_t ticket, net::TransferCallbacks callbacks);
  void ended(std::uint64_t ticket);
  // Starts waiting transfers of the origin while it has room.
  void admitLocked(const std::string& origin, std::vector<std::pair<net::TransferCallbacks, net::Error>>& failed);

  const net::Settings settings_;
  const std::size_t engineLimit_;
  std::optional<net::Error> error_;

  std::mutex lock_;
  std::vector<std::unique_ptr<net::Session>> engines_;
  std::vector<std::size_t> busy_;  // transfers running per engine
  std::map<std::uint64_t, Running> running_;
  std::map<std::string, std::deque<Waiting>> waiting_;
  std::map<std::string, long> perOrigin_;
  std::uint64_t nextTicket_ = 1;
  bool accepting_ = true;
  bool draining_ = false;
};

// "http://host:port" of an address, lower case; empty for one that is not plain http.
std::string plainHttpOrigin(const std::string& url);

}  // namespace net_detail
