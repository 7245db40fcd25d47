// Settings of one Session; fixed when the session is created.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace net {

struct Settings {
  // The longest wait for further data once a request is on a connection
  // (header or body bytes). Time spent queued for a free connection does not count.
  std::chrono::milliseconds request_timeout{60'000};
  // A transfer that receives fewer than low_speed_bytes_per_second body bytes
  // a second over low_speed_time ends with TimedOut: a server that trickles
  // keeps no request for ever. 0 for either: no such limit.
  long low_speed_bytes_per_second = 0;
  std::chrono::seconds low_speed_time{0};
  // The longest wait for a connection (TCP and TLS) to be set up.
  std::chrono::milliseconds connect_timeout{60'000};
  // Connections open at once to one host; 0 means no limit. With HTTP/2 this
  // bounds connections, and requests share them as streams. Transfers beyond
  // what the host's connections can carry wait in start order in the
  // session's own queue, holding no buffers; waiting there is not a stall.
  long max_connections_per_host = 6;
  // Redirects followed before the transfer fails with TooManyRedirects.
  long max_redirects = 16;
  // Offer HTTP/2 over TLS and multiplex requests on one connection.
  bool multiplex = true;
  // PEM file of trusted CA certificates; empty uses the system's.
  std::string ca_file;
  // Receive buffer per transfer, in bytes (libcurl caps it at 10 MiB).
  std::size_t buffer_size = 1 << 20;
  std::string user_agent;
  // Runs on the network thread as its very last callback, when the session
  // stops (after finish_and_stop() drained, or at shutdown()).
  std::function<void()> on_stopped;
};

}  // namespace net
