#include "player/PosterFrames.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>

#include "av/AVAssetImageGenerator.h"
#include "foundation/Dispatch.h"
#include "foundation/NSData.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"
#include "net/NSURLRequest.h"
#include "net/NSURLResponse.h"
#include "net/NSURLSession.h"

namespace host {

// What is under way off the main thread: the fetches' tasks and a count of
// the fetches and decodes not yet over, for the end to wait on.
struct PosterFrames::Work {
  std::mutex lock;
  std::condition_variable over;
  int pending = 0;
  bool ending = false;
  std::vector<Ref<NSURLSessionDataTask>> tasks;

  // Whether the work may start; it then counts as pending until done().
  bool begin() {
    std::lock_guard hold(lock);
    if (ending) return false;
    ++pending;
    return true;
  }
  void done() {
    {
      std::lock_guard hold(lock);
      --pending;
    }
    over.notify_all();
  }
  bool isEnding() {
    std::lock_guard hold(lock);
    return ending;
  }
};

namespace {

int qualityNumber(const CatalogFormat& f) {
  return f.qualityLabel ? std::atoi(f.qualityLabel->c_str()) : 0;
}

bool fetchedOverHttp(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// A file name of the temporary folder for the n-th poster of this process.
std::string stagingPath() {
  static std::atomic<unsigned> next{0};
  return fdn::device::tmpDir() + "/poster-" + std::to_string(++next) + ".media";
}

void say(const std::string& id, const std::string& why) {
  NSLog("host | no picture for %s: %s", id.c_str(), why.c_str());
}

// Decodes the fetched stream's first picture; on the main run loop, tells
// whoever waits for it.
void decodeAndDeliver(std::weak_ptr<PosterFrames::Entries> entries, std::string id, std::string devicePath) {
  Ref<AVURLAsset> asset = make<AVURLAsset>(NSURL::fileURLWithPath(devicePath).get(), nullptr);
  auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
  generator->setMaximumSize(PosterFrames::kMaxWidth, PosterFrames::kMaxHeight);
  Ref<NSError> error;
  auto picture = generator->copyPictureAtTime(kCMTimeZero, nullptr, &error);
  std::error_code ignored;
  std::filesystem::remove(fdn::toHost(devicePath), ignored);
  if (!picture) return say(id, "the stream's first picture does not decode");
  auto shared = std::make_shared<av::VideoPicture>(std::move(*picture));
  dispatch_async(dispatch_get_main_queue(), [entries, id, shared] {
    auto all = entries.lock();
    if (!all) return;
    PosterFrames::Entry& e = (*all)[id];
    e.picture = UIImage::imageWithPixels(shared->width, shared->height, std::move(shared->rgba));
    if (!e.picture) return;
    std::vector<PosterFrames::Ready> waiting = std::move(e.waiting);
    for (auto& ready : waiting) ready(e.picture.get());
  });
}

}  // namespace

const CatalogFormat* posterFormat(const CatalogVideo& video) {
  const CatalogFormat* best = nullptr;
  for (const auto& f : video.video) {
    if (!fetchedOverHttp(f.url)) continue;
    const int q = qualityNumber(f);
    if (!best || (q > 0 && (qualityNumber(*best) == 0 || q <= qualityNumber(*best)))) best = &f;
  }
  return best;
}

PosterFrames::PosterFrames() : entries_(std::make_shared<Entries>()), work_(std::make_shared<Work>()) {}

PosterFrames::~PosterFrames() {
  std::vector<Ref<NSURLSessionDataTask>> tasks;
  {
    std::lock_guard hold(work_->lock);
    work_->ending = true;
    tasks.swap(work_->tasks);
  }
  for (auto& task : tasks) task->cancel();
  std::unique_lock hold(work_->lock);
  work_->over.wait_for(hold, std::chrono::duration<double>(kEndWait), [&] { return work_->pending == 0; });
}

void PosterFrames::request(const CatalogVideo& video, Ready ready) {
  Entry& e = (*entries_)[video.id];
  if (e.picture) return ready(e.picture.get());
  e.waiting.push_back(std::move(ready));
  if (e.asked) return;
  e.asked = true;
  const CatalogFormat* format = posterFormat(video);
  if (!format) return;
  Ref<NSURL> url = NSURL::URLWithString(format->url);
  if (!url) return say(video.id, "its stream's address is not a URL");
  auto request = NSMutableURLRequest::requestWithURL(url);
  request->setValue(ns("bytes=0-" + std::to_string(kFetchBytes - 1)).get(), ns("Range").get());
  std::weak_ptr<Entries> entries = entries_;
  std::shared_ptr<Work> work = work_;
  const std::string id = video.id;
  if (!work->begin()) return;
  auto handler = block([entries, work, id](NSData* body, NSURLResponse* response, NSError* error) {
    struct Over {
      Work& w;
      ~Over() { w.done(); }
    } over{*work};
    if (work->isEnding()) return;
    auto* http = kindCast<NSHTTPURLResponse>(response);
    if (error || !body || !http || (http->statusCode() != 200 && http->statusCode() != 206))
      return say(id, error ? "its stream could not be fetched (error " + std::to_string(error->code()) + ")"
                           : "its stream's server answered " + std::to_string(http ? http->statusCode() : 0));
    const std::string devicePath = stagingPath();
    if (auto st = fdn::writeFileAtomically(fdn::toHost(devicePath), body->contents()); !st)
      return say(id, "the stream could not be kept for decoding");
    // Decoding takes a while: off the session's queue, which other replies share.
    if (!work->begin()) return;
    dispatch_async(dispatch_get_global_queue(0, 0), [entries, work, id, devicePath] {
      if (!work->isEnding()) decodeAndDeliver(entries, id, devicePath);
      work->done();
    });
  });
  // The shared session lives as long as the process, so a fetch still under
  // way when the app ends is ended with it; asked to close its connection, so
  // that a poster keeps nothing of the app's once it is there.
  request->setValue(ns("close").get(), ns("Connection").get());
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(request.get(), handler.get());
  if (!task) return work->done();
  {
    std::lock_guard hold(work->lock);
    work->tasks.push_back(task);
  }
  task->resume();
}

}  // namespace host
