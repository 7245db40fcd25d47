// Serves the requests of one accepted connection until it closes.
#pragma once

#include <cstdint>
#include <string>

#include "FaultRegistry.h"
#include "media_server/MediaServer.h"
#include "PathResolver.h"
#include "ReplyGate.h"
#include "ServerStats.h"
#include "StopSignal.h"
#include "Transport.h"

namespace media_server {

struct ServeContext {
  const PathResolver& resolver;
  FaultRegistry& faults;
  ServerStats& stats;
  StopSignal& stop;
  const ServerOptions& options;
  SSL_CTX* tls;  // null: plain HTTP
  ReplyGate& gate;
  int port;  // the one the server listens on, which a request's Host must name
};

// Returns when the peer closes, a reply ends the connection, or the server stops.
// The caller owns and closes fd.
void serve_connection(int fd, std::uint64_t id, const std::string& peer, ServeContext& context);

}  // namespace media_server
