// download-engine URL OUTPUT [--connections N] [--range-size BYTES] [--buffer-size BYTES]
//                 [--ca FILE] [--http1]
//
// Fetches URL into OUTPUT the way the tweak's downloader does: a HEAD for the
// length, then one GET per range, all at once, each written at its offset.
// Exits 0 when every byte arrived, 1 with a message otherwise.
#include <cstdlib>
#include <iostream>
#include <string>

#include "RangedFetch.h"
#include "StandardFlags.h"

namespace {

constexpr const char* kUsage =
    "usage: download-engine URL OUTPUT [--connections N] [--range-size BYTES] [--buffer-size BYTES] [--ca FILE] "
    "[--http1]\n"
    "The engine's side of bench/download.sh: URL into OUTPUT in parallel ranges.\n";

struct Arguments {
  bench::FetchPlan plan;
  net::Settings settings;
  std::string error;
};

Arguments parse(int argc, char** argv) {
  Arguments a;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--connections" && has_value) {
      a.settings.max_connections_per_host = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--range-size" && has_value) {
      a.plan.range_size = std::strtoll(argv[++i], nullptr, 10);
    } else if (arg == "--buffer-size" && has_value) {
      a.settings.buffer_size = static_cast<std::size_t>(std::strtoll(argv[++i], nullptr, 10));
    } else if (arg == "--ca" && has_value) {
      a.settings.ca_file = argv[++i];
    } else if (arg == "--http1") {
      a.settings.multiplex = false;
    } else if (arg.starts_with("--")) {
      a.error = "unknown option " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  if (a.error.empty() && positional.size() != 2) a.error = "need URL and OUTPUT";
  if (a.plan.range_size <= 0 || a.settings.max_connections_per_host < 0) a.error = "bad number";
  if (a.error.empty()) {
    a.plan.url = positional[0];
    a.plan.output = positional[1];
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = bench::answerHelpOrVersion(argc, argv, "download-engine", kUsage)) return *done;
  Arguments args = parse(argc, argv);
  if (!args.error.empty()) return bench::usageError("download-engine", args.error, kUsage);
  auto session = net::Session::create(args.settings);
  if (!session) {
    std::cerr << "download-engine: " << session.error().message << "\n";
    return 1;
  }
  auto length = bench::probe_length(*session.value(), args.plan.url);
  if (!length) {
    std::cerr << "download-engine: " << length.error().message << "\n";
    return 1;
  }
  if (auto error = bench::fetch_ranges(*session.value(), args.plan, length.value())) {
    std::cerr << "download-engine: " << error->message << "\n";
    return 1;
  }
  return 0;
}
