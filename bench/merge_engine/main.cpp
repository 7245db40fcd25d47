// merge_engine OUT.mp4 VIDEO AUDIO: merges the first track of VIDEO and the first
// track of AUDIO into OUT.mp4 with the index ahead of the media data, as the merger
// does; prints the wall time and whether the one-pass index room sufficed.
#include <chrono>
#include <cstdio>

#include "av/engine/Exporter.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT.mp4 VIDEO AUDIO\n", argv[0]);
    return 2;
  }
  av::ExportRequest request;
  request.outputPath = argv[1];
  request.optimizeForNetworkUse = true;
  request.tracks.push_back({{av::Segment{argv[2], 0}}});
  request.tracks.push_back({{av::Segment{argv[3], 0}}});
  av::Exporter exporter(std::move(request));
  const auto begin = std::chrono::steady_clock::now();
  const av::Status done = exporter.run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!done) {
    std::fprintf(stderr, "merge_engine: %s\n", done.error().message.c_str());
    return 1;
  }
  std::printf("merged in %.3f s%s\n", seconds, exporter.usedSlowIndexPath() ? " (index moved afterwards)" : "");
  return 0;
}
