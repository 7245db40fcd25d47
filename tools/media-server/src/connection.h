// Serves the requests of one accepted connection until it closes.
#pragma once

#include <cstdint>
#include <string>

#include "fault_registry.h"
#include "media_server/media_server.h"
#include "path_resolver.h"
#include "reply_gate.h"
#include "server_stats.h"
#include "stop_signal.h"
#include "transport.h"

namespace media_server {

struct ServeContext {
  const PathResolver& resolver;
  FaultRegistry& faults;
  ServerStats& stats;
  StopSignal& stop;
  const ServerOptions& options;
  SSL_CTX* tls;  // null: plain HTTP
  ReplyGate& gate;
};

// Returns when the peer closes, a reply ends the connection, or the server stops.
// The caller owns and closes fd.
void serve_connection(int fd, std::uint64_t id, const std::string& peer, ServeContext& context);

}  // namespace media_server
