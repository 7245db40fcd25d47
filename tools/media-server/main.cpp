// media-server DIR [--port N] [--quiet]
//
// Serves DIR on 127.0.0.1 until interrupted. Prints its address first, then
// one line per request. Exit 0 when stopped by SIGINT or SIGTERM, 1 when it
// cannot serve, 2 for a usage error. Faults are asked for in the query string, e.g.
// "/a.bin?fault=drop&bytes=1000" (see media_server/Fault.h for the list).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "media_server/MediaServer.h"

namespace {

constexpr const char* kUsage = "usage: media-server DIR [--port N] [--quiet]";
constexpr const char* kHelp =
    "Serves the files of DIR over HTTP on 127.0.0.1 until interrupted; --port 0 (the\n"
    "default) takes a free port. Answers only requests for 127.0.0.1:PORT or\n"
    "localhost:PORT, so a web page of another name that resolves here reads nothing.\n"
    "Prints its address, then a line per request, its query's values left out (none\n"
    "with --quiet). Faults are asked for in the query string, e.g.\n"
    "/a.bin?fault=drop&bytes=1000 or /a.bin?fault=status&code=503&times=2.\n";

struct Arguments {
  std::string root;
  int port = 0;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::string error;
};

Arguments parse_arguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      args.help = true;
    } else if (arg == "--version") {
      args.version = true;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || port < 0 || port > 65535)
        args.error = "--port takes a number from 0 to 65535, not '" + std::string(argv[i]) + "'";
      args.port = static_cast<int>(port);
    } else if (arg == "--port") {
      args.error = "--port needs a number";
    } else if (arg == "--quiet") {
      args.quiet = true;
    } else if (args.root.empty() && !arg.starts_with("-")) {
      args.root = arg;
    } else {
      args.error = "unexpected argument: " + arg;
    }
  }
  if (args.root.empty() && args.error.empty() && !args.help && !args.version) args.error = "no folder given";
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args = parse_arguments(argc, argv);
  if (!args.error.empty()) {
    std::cerr << "media-server: " << args.error << "\n" << kUsage << "\n";
    return 2;
  }
  if (args.help) {
    std::cout << kUsage << "\n\n" << kHelp;
    return 0;
  }
  if (args.version) {
    std::cout << "media-server " << TOOLS_VERSION << "\n";
    return 0;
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
