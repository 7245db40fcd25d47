// video-catalog DIR URL [-o FILE]
//
// Writes a catalog for host-sim of the video files in DIR, served at URL (the
// address media-server DIR prints): each file with a video and an audio track
// is one video of one quality. Files it cannot offer are named on standard
// error. Exit 0 with the catalog written, 1 when DIR holds no such video or
// cannot be read, 2 for a usage error.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "VideoFiles.h"
#include "foundation/core/Plist.h"

namespace {

constexpr const char* kUsage = "usage: video-catalog DIR URL [-o FILE]\n";
constexpr const char* kHelp =
    "Writes a catalog for host-sim (--catalog) of the video files in DIR, served at URL,\n"
    "the address that media-server DIR prints. A file with a video and an audio track is\n"
    "one video, in one quality named for its height. The catalog goes to standard output,\n"
    "or with -o to FILE (written whole or not at all). Files that cannot be offered are\n"
    "named on standard error.\n";

struct Arguments {
  std::vector<std::string> positional;
  std::string output;
  bool help = false;
  bool version = false;
  std::string error;
};

Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      a.help = true;
    } else if (arg == "--version") {
      a.version = true;
    } else if (arg == "-o" && i + 1 < argc) {
      a.output = argv[++i];
    } else if (arg == "-o") {
      a.error = "-o needs a file";
    } else if (arg.starts_with("-") && arg != "-") {
      a.error = "unknown option " + arg;
    } else {
      a.positional.push_back(arg);
    }
  }
  if (a.error.empty() && !a.help && !a.version && a.positional.size() != 2) a.error = "needs DIR and URL";
  if (a.error.empty() && a.positional.size() == 2)
    if (std::string why = catalog::baseUrlProblem(a.positional[1]); !why.empty())
      a.error = "the URL " + why;  // not shown: it may carry a password or a signature
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args = parse(argc, argv);
  if (args.help) {
    std::cout << kUsage << "\n" << kHelp;
    return 0;
  }
  if (args.version) {
    std::cout << "video-catalog " << TOOLS_VERSION << "\n";
    return 0;
  }
  if (!args.error.empty()) {
    std::cerr << "video-catalog: " << args.error << "\n" << kUsage;
    return 2;
  }
  const std::string& folder = args.positional[0];
  catalog::Listing listing = catalog::listVideos(folder, args.positional[1]);
  if (!listing.error.empty()) {
    std::cerr << "video-catalog: " << listing.error << "\n";
    return 1;
  }
  for (const std::string& skipped : listing.skipped) std::cerr << "video-catalog: skipped " << skipped << "\n";
  if (listing.videos.empty()) {
    std::cerr << "video-catalog: no video with both a video and an audio track in " << folder << "\n";
    return 1;
  }
  fdn::Value plist = catalog::catalogOf(listing.videos);
  if (!args.output.empty()) {
    if (fdn::Status written = fdn::writePlistFile(args.output, plist, fdn::PlistFormat::Xml); !written) {
      std::cerr << "video-catalog: cannot write " << args.output << ": " << written.error().message << "\n";
      return 1;
    }
    return 0;
  }
  auto text = fdn::serializePlist(plist, fdn::PlistFormat::Xml);
  if (!text) {
    std::cerr << "video-catalog: " << text.error().message << "\n";
    return 1;
  }
  std::cout << *text;
  return 0;
}
