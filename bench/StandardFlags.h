// --help and --version for the programs of the benchmarks, answered before a
// program reads its own arguments: Google Benchmark's parser would take
// --version for an unknown flag, and a program that reads its first argument
// as a count would run the whole benchmark on it.
//
//   if (auto done = bench::answerHelpOrVersion(argc, argv, "bench-send", kUsage)) return *done;
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace bench {

// 0 once the usage (for -h, --help) or "NAME VERSION" (for --version) is on
// standard output; nothing when the arguments ask for neither.
inline std::optional<int> answerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", name, TOOLS_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

// A usage error: the reason and the usage on standard error, exit status 2.
inline int usageError(const char* name, std::string_view why, const char* usage) {
  std::fprintf(stderr, "%s: %.*s\n%s", name, static_cast<int>(why.size()), why.data(), usage);
  return 2;
}

}  // namespace bench
