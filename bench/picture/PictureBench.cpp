// The picture of the busiest screen against the text screen of the same views,
// in one run: the home screen with every tab and a dozen videos, a sheet of
// five entries and the download overlay with its spinner, labels and bar.
//
//   build/bin/bench-picture --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//
// "picture+png" is what a snapshot costs (drawing and encoding); "picture" the
// drawing alone; "text" the text screen, the peer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "StandardFlags.h"
#include "foundation/DeviceSettings.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "hud/HUDView.h"
#include "screens/HostScreens.h"
#include "uikit/LayoutPass.h"
#include "uikit/Screen.h"
#include "uikit/ScreenPicture.h"
#include "uikit/UIAlertController.h"

namespace {

host::Catalog busyCatalog() {
  host::Catalog catalog;
  for (int i = 1; i <= 12; ++i) {
    host::CatalogVideo v;
    v.id = "clip" + std::to_string(i);
    v.title = "A clip with a longer title, number " + std::to_string(i);
    v.duration = 60.0 * i + 7;
    catalog.videos.push_back(v);
  }
  return catalog;
}

struct BusyScreen {
  BusyScreen() : screens(busyCatalog()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-picture-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root = pattern;
    fdn::setDeviceRoot(root);
    (void)fdn::device::createLayout(root);
    screens.show();
    sheet = UIAlertController::alertControllerWithTitle(ns("Select video quality"), nullptr,
                                                        UIAlertControllerStyleActionSheet);
    for (const char* q : {"1080p", "720p", "480p", "360p"})
      sheet->addAction(UIAlertAction::actionWithTitle(ns(q), UIAlertActionStyleDefault, nullptr));
    sheet->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
    screens.home()->presentViewController(sheet, false, nullptr);
    hud = HUDView::showOverView(screens.window(), false);
    hud->mainLabel()->setText(ns("Downloading…"));
    hud->detailsLabel()->setText(ns("50%"));
    auto progress = NSProgress::progressWithTotalUnitCount(300);
    progress->setCompletedUnitCount(150);
    hud->setProgressObject(progress);
    uikit::runLayoutPass();
  }
  ~BusyScreen() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  std::string root;
  host::HostScreens screens;
  Ref<UIAlertController> sheet;
  Ref<HUDView> hud;
};

BusyScreen& busy() {
  static BusyScreen* screen = new BusyScreen;  // lives for the whole run
  return *screen;
}

void BM_PictureAndPng(benchmark::State& state) {
  busy();
  size_t bytes = 0;
  for (auto _ : state) {
    auto picture = uikit::pictureOfScreen();
    auto png = picture->pngBytes();
    bytes = png ? png->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PictureAndPng)->Name("picture+png")->Unit(benchmark::kMillisecond);

void BM_Picture(benchmark::State& state) {
  busy();
  for (auto _ : state) {
    auto picture = uikit::pictureOfScreen();
    benchmark::DoNotOptimize(picture->targets().size());
  }
}
BENCHMARK(BM_Picture)->Name("picture")->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
  busy();
  for (auto _ : state) {
    std::string text = renderScreen();
    benchmark::DoNotOptimize(text.size());
  }
}
BENCHMARK(BM_Text)->Name("text")->Unit(benchmark::kMillisecond);

constexpr const char* kUsage =
    "usage: bench-picture [--benchmark_filter=REGEX] [--benchmark_repetitions=N] [--benchmark_format=console|json|csv] "
    "[--benchmark_...]\n"
    "A picture of the busiest screen against its text screen. The flags are Google Benchmark's;\n"
    "--benchmark_list_tests=true lists the benchmarks.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto done = bench::answerHelpOrVersion(argc, argv, "bench-picture", kUsage)) return *done;
  benchmark::Initialize(&argc, argv);
  if (argc > 1) return bench::usageError("bench-picture", std::string("unknown argument ") + argv[1], kUsage);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
