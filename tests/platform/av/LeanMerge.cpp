// lean-merge OUT VIDEO AUDIO: the engine, linked with the lean media set, merges
// track 0 of VIDEO and track 0 of AUDIO into OUT (index ahead of the media).
// Exit 0, or 1 with "lean-merge: <the engine's message>" on standard error.
#include <cstdio>

#include "av/engine/Exporter.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lean-merge OUT VIDEO AUDIO\n");
    return 2;
  }
  av_log_set_level(AV_LOG_QUIET);  // the engine's message is the one line said
  av::ExportRequest request;
  request.outputPath = argv[1];
  request.optimizeForNetworkUse = true;
  request.tracks.push_back({{av::Segment{argv[2], 0}}});
  request.tracks.push_back({{av::Segment{argv[3], 0}}});
  av::Exporter exporter(std::move(request));
  if (const av::Status done = exporter.run(); !done) {
    std::fprintf(stderr, "lean-merge: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
