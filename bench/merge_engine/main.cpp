// merge_engine OUT.mp4 VIDEO AUDIO: merges the first track of VIDEO and the first
// track of AUDIO into OUT.mp4 with the index ahead of the media data, as the merger
// does; prints the wall time and whether the one-pass index room sufficed.
#include <chrono>
#include <cstdio>

#include "StandardFlags.h"
#include "av/engine/Exporter.h"

namespace {

constexpr const char* kUsage =
    "usage: merge_engine OUT.mp4 VIDEO AUDIO\n"
    "The engine's side of bench/merge.sh: the first track of each input into OUT.mp4.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto done = bench::answerHelpOrVersion(argc, argv, "merge_engine", kUsage)) return *done;
  if (argc != 4) return bench::usageError("merge_engine", "needs OUT.mp4, VIDEO and AUDIO", kUsage);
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
