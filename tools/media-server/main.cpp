// media-server DIR [--port N] [--quiet]
//
// Serves DIR on 127.0.0.1 until interrupted. Prints its address first, then
// one line per request. Faults are asked for in the query string, e.g.
// "/a.bin?fault=drop&bytes=1000" (see media_server/fault.h for the list).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "media_server/media_server.h"

namespace {

struct Arguments {
  std::string root;
  int port = 0;
  bool quiet = false;
  std::string error;
};

Arguments parse_arguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) args.error = "bad port: " + std::string(argv[i]);
      args.port = static_cast<int>(port);
    } else if (arg == "--quiet") {
      args.quiet = true;
    } else if (args.root.empty() && !arg.starts_with("--")) {
      args.root = arg;
    } else {
      args.error = "unexpected argument: " + arg;
    }
  }
  if (args.root.empty() && args.error.empty()) args.error = "no folder given";
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args = parse_arguments(argc, argv);
  if (!args.error.empty()) {
    std::cerr << "media-server: " << args.error << "\nusage: media-server DIR [--port N] [--quiet]\n";
    return 2;
  }
  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::mutex out;
  media_server::ServerOptions options;
  options.root = args.root;
  options.port = args.port;
  if (!args.quiet) {
    options.log = [&out](const std::string& line) {
      std::lock_guard lock(out);
      std::cout << line << std::endl;
    };
  }
  auto started = media_server::MediaServer::start(std::move(options));
  if (!started.server) {
    std::cerr << "media-server: " << started.error << "\n";
    return 1;
  }
  {
    std::lock_guard lock(out);
    std::cout << started.server->url("/") << std::endl;
  }
  int received = 0;
  sigwait(&signals, &received);
  started.server->stop();
  return 0;
}
