#include "Arguments.h"

#include <cstdlib>

namespace fetchling_download {

namespace {

std::string absolute(const std::string& path, const std::string& currentFolder) {
  if (path.empty() || path.front() == '/') return path;
  return currentFolder + "/" + path;
}

// The last path segment of an address, without its query; "download" when there is none.
std::string fileNameOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  auto scheme = path.find("://");
  if (scheme != std::string::npos) {
    auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "" : path.substr(slash);
  }
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  return name.empty() || name == "." || name == ".." ? "download" : name;
}

bool readCount(const std::string& text, long& out) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > 64) return false;
  out = value;
  return true;
}

}  // namespace

Arguments parseArguments(const std::vector<std::string>& args, const std::string& currentFolder) {
  Arguments a;
  for (std::size_t i = 0; i < args.size() && a.error.empty(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if ((arg == "-o" || arg == "--output") && hasValue) {
      a.output = absolute(args[++i], currentFolder);
    } else if (arg == "--connections" && hasValue) {
      if (!readCount(args[++i], a.connections)) a.error = "--connections takes a number from 1 to 64";
    } else if (arg == "--ca" && hasValue) {
      a.caFile = absolute(args[++i], currentFolder);
    } else if (arg == "-c" || arg == "--continue") {
      a.resume = true;
    } else if (arg == "--quiet") {
      a.quiet = true;
    } else if (arg == "--verbose") {
      a.verbose = true;
    } else if (arg.size() > 1 && arg.front() == '-') {
      a.error = "unknown option or missing value: " + arg;
    } else if (a.url.empty()) {
      a.url = arg;
    } else {
      a.error = "more than one URL: " + arg;
    }
  }
  if (a.error.empty() && a.url.empty()) a.error = "no URL given";
  if (a.error.empty() && a.output.empty()) a.output = absolute(fileNameOf(a.url), currentFolder);
  return a;
}

}  // namespace fetchling_download
