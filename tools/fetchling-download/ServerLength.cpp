/*
 * Asks for the length through a FileProbe and turns the main run loop until its callback has
 * answered or the caller wants to stop.
 */
#include "ServerLength.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "DownloaderManager/FileProbe.h"
#include "foundation/Dispatch.h"
#include "foundation/RunLoop.h"

namespace fetchling_download {

ServerLength askServerLength(const std::string& url, const std::function<bool()>& stopped) {
  Ref<NSURL> address = NSURL::URLWithString(url);
  if (!address) return {-1, "not an address: " + url};
  struct Answer {
    std::mutex lock;
    bool came = false;
    ServerLength length;
  };
  // Shared with the callback, so an answer arriving after this function has returned still has
  // somewhere to go.
  auto answer = std::make_shared<Answer>();
  auto probe = make<FileProbe>();
  probe->start(address.get(), [answer](qd::FileIdentity file, Ref<NSError> error) {
    {
      std::lock_guard hold(answer->lock);
      answer->came = true;
      if (error) answer->length.error = error->text();
      else answer->length.total = file.total;
    }
    dispatch_async(dispatch_get_main_queue(), [] {});  // wakes the loop below
  });
  auto came = [&answer] {
    std::lock_guard hold(answer->lock);
    return answer->came;
  };
  while (!came() && !stopped()) NSRunLoop::main()->runOnce(0.25);
  // An answer that is already in wins over a stop. Otherwise the result is -1 with an empty error,
  // which tells a stop from a failure.
  if (!came()) {
    probe->cancel();
    return {};
  }
  std::lock_guard hold(answer->lock);
  return answer->length;
}

}  // namespace fetchling_download
