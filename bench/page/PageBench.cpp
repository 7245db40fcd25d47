// The live device page while the host plays 20 whole roads (long press, menu,
// quality, download, merge, save): how late each of 8 open pages shows each
// change, and the host's resident memory after each road.
//
//   build/bin/bench-page [ROADS] [--pages N] [--without-page]
//
// --pages N opens N pages (tabs of one browser, as a person opens them); the
// first is in front, the others behind it. --without-page plays the same
// roads in a host that serves no page, the peer for the memory figures.
// A change's lateness is measured in the browser: the time a frame's picture is
// on the page (Date.now() at its load) less the time the host saw the change
// (its "changedAt", the system clock of the same machine). The host looks for
// changes once a frame (1/30 s), at once after an action of the page.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessBrowser.h"
#include "MediaMaker.h"
#include "StandardFlags.h"
#include "media_server/MediaServer.h"

namespace fs = std::filesystem;
using browser_test::HeadlessBrowser;
using browser_test::Json;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

double residentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

int fail(const std::string& why) {
  std::fprintf(stderr, "bench-page: %s\n", why.c_str());
  return 1;
}

constexpr const char* kUsage =
    "usage: bench-page [ROADS] [--pages N] [--without-page]\n"
    "ROADS (20) whole roads in one host while headless Chromium shows the device page in N (8)\n"
    "tabs: how late each page shows each change, and the host's memory; --without-page serves\n"
    "no page, the peer.\n";

struct Options {
  int roads = 20;
  int pages = 8;
  bool withPage = true;
  std::string error;
};

Options parse(int argc, char** argv) {
  Options o;
  bool counted = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--without-page") {
      o.withPage = false;
    } else if (arg == "--pages" && i + 1 < argc) {
      const std::string n = argv[++i];
      if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) < 1)
        o.error = "--pages needs a count from 1 to 999, not " + n;
      else
        o.pages = std::stoi(n);
    } else if (!counted && !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos &&
               arg.size() < 6 && std::stoi(arg) > 0) {
      o.roads = std::stoi(arg);
      counted = true;
    } else {
      o.error = "unknown argument " + arg;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = bench::answerHelpOrVersion(argc, argv, "bench-page", kUsage)) return *done;
  const Options args = parse(argc, argv);
  if (!args.error.empty()) return bench::usageError("bench-page", args.error, kUsage);
  const int roads = args.roads;
  const bool withPage = args.withPage;
  const int pages = args.pages;
  if (withPage && HeadlessBrowser::find().empty()) return fail("no chromium on PATH");
  std::string pattern = (fs::temp_directory_path() / "bench-page-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return fail("no temporary folder");
  const fs::path dir = pattern;
  fs::create_directories(dir / "media");
  fs::create_directories(dir / "device");
  using namespace test_media;
  if (!makeMedia((dir / "media/v.mp4").string(), {Container::MP4, 4.0, VideoRecipe{}, std::nullopt}).ok() ||
      !makeMedia((dir / "media/a.m4a").string(), {Container::M4A, 4.0, std::nullopt, AudioRecipe{}}).ok())
    return fail("could not make the media");
  media_server::ServerOptions options;
  options.root = (dir / "media").string();
  auto server = media_server::MediaServer::start(std::move(options));
  if (!server.server) return fail(server.error);
  const std::string base = server.server->url("/");
  std::ofstream(dir / "catalog.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>videos</key><array><dict>
<key>id</key><string>clip</string><key>title</key><string>A clip</string><key>duration</key><real>4.0</real>
<key>audio</key><array><dict><key>itag</key><integer>140</integer><key>url</key><string>)" +
                                              base + R"(a.m4a</string>
<key>mimeType</key><string>audio/mp4</string></dict></array>
<key>video</key><array><dict><key>itag</key><integer>133</integer><key>url</key><string>)" +
                                              base + R"(v.mp4</string>
<key>qualityLabel</key><string>240p</string><key>mimeType</key><string>video/mp4</string></dict></array>
</dict></array></dict></plist>
)";
  {
    std::ofstream script(dir / "script.txt");
    script << "open clip\nsleep 3\n";  // the page opens meanwhile
    for (int i = 0; i < roads; ++i)
      script << "long-press 195 300\ntap \"Download video\"\ntap \"240p\"\nwait-until hud-hidden 120\nsleep 2\nalbum\n";
  }
  for (const char* key : {"Enabledvtr", "kEnableLocalDownload"}) {
    const std::string command = std::string("'") + DEFAULTS_TOOL + "' --device-root '" + (dir / "device").string() +
                                "' write com.example.videohost " + key + " -bool YES >/dev/null";
    if (std::system(command.c_str()) != 0) return fail("could not set " + std::string(key));
  }
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  const pid_t host = ::fork();
  if (host == 0) {
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      ::_exit(127);
    const std::string root = (dir / "device").string(), catalog = (dir / "catalog.plist").string(),
                      script = (dir / "script.txt").string();
    ::execl(HOST_SIM, HOST_SIM, "--device-root", root.c_str(), "--tweaks", TWEAK_DIR, "--catalog", catalog.c_str(),
            "--photos", "granted", "--script", script.c_str(), withPage ? "--serve" : static_cast<char*>(nullptr),
            "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string address;
  for (int i = 0; withPage && i < 600 && address.empty(); ++i) {
    const std::string text = slurp(out);
    const std::string mark = "device page at ";
    if (size_t at = text.find(mark); at != std::string::npos && text.find('\n', at) != std::string::npos)
      address = text.substr(at + mark.size(), text.find('\n', at) - at - mark.size());
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (withPage && address.empty()) return fail("host-sim printed no address");
  std::string why;
  std::unique_ptr<HeadlessBrowser> browser;
  std::vector<std::string> tabs;
  if (withPage) {
    browser = HeadlessBrowser::launch(why);
    if (!browser) return fail(why);
    for (int i = 0; i < pages; ++i) {
      tabs.push_back(browser->openPage(address, why));
      if (tabs.back().empty()) return fail(why);
    }
    if (browser->call(tabs.front(), "Page.bringToFront", Json::object(), why).is_null()) return fail(why);
  }

  std::vector<double> rss;
  for (size_t seen = 0; seen < static_cast<size_t>(roads);) {
    const std::string text = slurp(out);
    const size_t done = count(text, "> album\n");
    if (done > seen) {
      seen = done;
      rss.push_back(residentMiB(host));
      std::printf("road %zu: resident %.1f MiB\n", seen, rss.back());
      std::fflush(stdout);
    } else if (::waitpid(host, nullptr, WNOHANG) == host) {
      return fail("host-sim ended early:\n" + slurp(err).substr(0, 2000));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::vector<double> late, medians;
  for (size_t i = 0; i < tabs.size(); ++i) {
    Json latencies = browser->evaluate(tabs[i], "window.pageLatencies", why);
    std::vector<double> mine;
    if (latencies.is_array())
      for (const Json& v : latencies) mine.push_back(v.get<double>());
    std::printf("page %zu: %zu frames shown; lateness median %.1f ms, 90th %.1f ms, max %.1f ms\n", i + 1, mine.size(),
                quantile(mine, 0.5), quantile(mine, 0.9), mine.empty() ? 0 : *std::max_element(mine.begin(), mine.end()));
    medians.push_back(quantile(mine, 0.5));
    late.insert(late.end(), mine.begin(), mine.end());
  }
  const auto errors = browser ? browser->errors() : std::vector<std::string>();
  ::kill(host, SIGTERM);
  ::waitpid(host, nullptr, 0);
  if (withPage)
    std::printf("all %zu pages: %zu frames shown; lateness median %.1f ms, 90th %.1f ms, max %.1f ms; the latest page's median %.1f ms\n",
                tabs.size(), late.size(), quantile(late, 0.5), quantile(late, 0.9),
                late.empty() ? 0 : *std::max_element(late.begin(), late.end()),
                medians.empty() ? 0 : *std::max_element(medians.begin(), medians.end()));
  if (rss.size() >= 2)
    std::printf("resident memory: road 2 %.1f MiB, road %d %.1f MiB, road %zu %.1f MiB\n", rss[1], roads / 2,
                rss[static_cast<size_t>(roads / 2) - 1], rss.size(), rss.back());
  if (withPage) std::printf("console errors: %zu\n", errors.size());
  for (const auto& e : errors) std::printf("  %s\n", e.c_str());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
