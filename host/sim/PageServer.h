// The HTTP server of the device page: cpp-httplib's server, bounded for a
// loopback page that any program on the machine can reach.
//
// - It listens on 127.0.0.1 alone and never shares its port: a port in use is
//   an error ("--serve: 127.0.0.1:PORT is in use"), not a second listener the
//   kernel would hand every other connection to.
// - A connection is served by one thread of a fixed pool at a time, as the
//   library does; a request may take at most kRequestBytes (request line,
//   headers and body together, so the count of header lines is bounded too)
//   and is answered 400 past them, a body past kBodyBytes 413.
// - An idle connection is kept for kIdleSeconds.
//
//   host::sim::PageServer server(32);
//   auto port = server.listenOn(0);   // then listen_after_bind() on a thread
//
// Thread-safety: as httplib::Server.
#pragma once

#include <httplib.h>

#include <cstddef>

#include "foundation/core/Result.h"

namespace host::sim {

class PageServer : public httplib::Server {
 public:
  static constexpr size_t kRequestBytes = 32 * 1024;
  static constexpr size_t kBodyBytes = 4 * 1024;
  static constexpr time_t kIdleSeconds = 3;

  // `threads`: how many connections are served at once.
  explicit PageServer(size_t threads);

  // Binds 127.0.0.1:port (0: a free port); the port bound, or an error that
  // says why in one line.
  fdn::Result<int> listenOn(int port);

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace host::sim
