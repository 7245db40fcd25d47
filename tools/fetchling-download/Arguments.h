// The command line of fetchling-download.
//
//   fetchling-download [options] URL
//
// Options are rows of one table (Arguments.cpp): a short and a long name,
// whether a value follows ("-o FILE", "-oFILE", "--output FILE" or
// "--output=FILE"), and what it sets. Short options run together as getopt
// reads them ("-qo FILE"); "--" ends the options.
#pragma once

#include <string>
#include <vector>

namespace fetchling_download {

struct Arguments {
  std::string url;
  std::string output;      // -o as given: a file, or a folder to save into; "" for none
  std::string outputDir;   // --output-dir: where a relative -o, or the address's name, goes
  bool remoteName = false; // -O: the address's file name (also what no -o means)
  long connections = 0;    // 0: the session's default (6)
  std::string caFile;      // trusted authorities for https, PEM
  bool quiet = false;      // no progress output
  bool verbose = false;    // the downloader's log lines on stderr
  bool resume = false;     // -c: continue what a failed or killed run left for this output
  bool help = false;
  bool version = false;
  std::string error;       // set when the command line is unusable
};

// `args` excludes the program name. Paths stay as given; relative ones are
// resolved later, against the current folder.
Arguments parseArguments(const std::vector<std::string>& args);

// The last path segment of an address, without its query; "download" when
// there is none.
std::string fileNameOf(const std::string& url);

inline constexpr const char* kUsage = "usage: fetchling-download [-o FILE|DIR/] [-O] [--output-dir DIR] "
                                      "[-c] [--connections N] [--ca FILE] [-q] [-v] URL";

inline constexpr const char* kHelp =
    "Downloads URL in parallel byte ranges to one file.\n"
    "\n"
    "  -o, --output FILE     save as FILE; a folder (or a path ending in /, made when\n"
    "                        missing) saves into it under the address's file name\n"
    "  -O, --remote-name     save under the address's file name (the default)\n"
    "      --output-dir DIR  the folder for the address's file name or a relative -o\n"
    "                        (made when missing)\n"
    "  -c, --continue        continue what a stopped, failed or killed run left for this\n"
    "                        output, when the server proves (ETag, Last-Modified) the file\n"
    "                        is the same; an output already complete is left as it is\n"
    "      --connections N   ranges fetched at once, 1 to 64 (default 6)\n"
    "      --ca FILE         trusted certificate authorities for https (PEM)\n"
    "  -q, --quiet           no progress, no closing line; failures are still told\n"
    "  -v, --verbose         the downloader's log lines on standard error\n"
    "  -h, --help            this help\n"
    "      --version         the version\n"
    "\n"
    "The file is written under a temporary name beside its place and renamed into\n"
    "place when it is complete; an earlier file of that name stays until then and is\n"
    "kept when the download fails. A folder is never replaced; a link is written\n"
    "through. A download stopped by Ctrl-C, SIGTERM or SIGHUP, or failed on the\n"
    "network, keeps its pieces and their state beside its place: the same command\n"
    "with -c continues it. -c on a file as long as the server's leaves it as it is.\n"
    "What runs no longer alive left behind is cleared at the start.\n"
    "Exit status: 0 saved, 1 the download failed, 2 a usage error, 128+N stopped by signal N.\n";

}  // namespace fetchling_download
