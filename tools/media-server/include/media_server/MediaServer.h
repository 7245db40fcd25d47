// A small HTTP/1.1 file server on 127.0.0.1 for tests and demos, with faults.
//
// It serves the regular files under one folder (never outside it: ".."
// segments and symbolic links that lead out are refused), answers GET and HEAD
// for its own names only (a Host of 127.0.0.1:PORT or localhost:PORT),
// honours one byte range per request ("bytes=a-b", "bytes=a-", "bytes=-n"),
// keeps connections alive, and counts requests and connections.
//
//   media_server::ServerOptions options;
//   options.root = dir;
//   auto started = media_server::MediaServer::start(options);
//   auto& server = *started.server;
//   server.set_fault("/a.bin", media_server::drop_after(1000));
//   fetch(server.url("/a.bin"));
//   server.request_count("/a.bin");
//
// Thread safety: every method may be called from any thread. Each connection
// is served on its own thread; stop() (and the destructor) ends them all,
// stalled ones included, and returns when they are gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media_server/Fault.h"

namespace media_server {

struct ServerOptions {
  std::string root;  // the folder served
  int port = 0;      // 0 picks a free port
  // One line per request; none when empty.
  std::function<void(const std::string&)> log;
  // PEM files; when both are set the server speaks HTTPS (HTTP/1.1 by ALPN).
  std::string tls_certificate;
  std::string tls_key;
  // An idle kept-alive connection is closed after this long.
  std::chrono::milliseconds idle_timeout{30'000};
};

struct RequestRecord {
  std::uint64_t connection = 0;  // 1 for the first connection accepted, and so on
  std::string method;
  std::string path;    // decoded, without the query
  std::string range;   // the Range header as sent, empty when none
  std::string if_range;  // the If-Range header as sent, empty when none
  int status = 0;
  std::int64_t body_bytes = 0;  // body bytes actually sent
};

class MediaServer;

struct StartResult {
  std::unique_ptr<MediaServer> server;  // null on failure
  std::string error;
};

class MediaServer {
 public:
  static StartResult start(ServerOptions options);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT" (https with TLS) followed by path.
  std::string url(std::string_view path = "/") const;

  void set_fault(std::string path, Fault fault);
  // Faults in turn: each request of the path meets the first still in force
  // (one whose `times` are used up passes requests on to the next).
  void set_faults(std::string path, std::vector<Fault> faults);
  void clear_faults();
  // Replies of the Held fault that have come so far, and the release of all
  // of them (and of those to come).
  std::size_t held_replies() const;
  void release_held();

  std::vector<RequestRecord> requests() const;
  std::size_t request_count(std::string_view path) const;
  std::size_t request_count(std::string_view path, std::string_view method) const;
  std::uint64_t connections_accepted() const;
  int open_connections() const;
  int peak_open_connections() const;
  // Forgets requests and connection figures (open connections stay counted).
  void reset_counters();

  void stop();

  class Impl;

 private:
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace media_server
