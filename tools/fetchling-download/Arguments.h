// The command line of fetchling-download.
#pragma once

#include <string>
#include <vector>

namespace fetchling_download {

struct Arguments {
  std::string url;
  std::string output;      // absolute; defaults to the URL's file name in the current folder
  long connections = 0;    // 0: the session's default (6)
  std::string caFile;      // trusted authorities for https, PEM
  bool quiet = false;      // no progress output
  bool verbose = false;    // the downloader's log lines on stderr too
  bool resume = false;     // -c: continue what a failed or killed run left at the output
  std::string error;       // set when the command line is unusable
};

Arguments parseArguments(const std::vector<std::string>& args, const std::string& currentFolder);

inline constexpr const char* kUsage =
    "usage: fetchling-download URL [-o PATH] [-c|--continue] [--connections N] [--ca FILE] [--quiet] [--verbose]";

}  // namespace fetchling_download
