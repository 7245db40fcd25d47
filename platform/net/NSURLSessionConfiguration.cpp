/*
 * Builds session configurations, copies them and resolves the trusted CA file a new one starts
 * with. That file is read once, in the constructor, from a mutex-guarded process-wide setting,
 * then from the environment, so a later change of either does not reach configurations already
 * made.
 */
#include "net/NSURLSessionConfiguration.h"

#include <cstdlib>
#include <mutex>

RT_DEFINE_CLASS(NSURLSessionConfiguration) {
  b.method<&NSURLSessionConfiguration::timeoutIntervalForRequest>("timeoutIntervalForRequest");
  b.method<&NSURLSessionConfiguration::setTimeoutIntervalForRequest>("setTimeoutIntervalForRequest:");
  b.method<&NSURLSessionConfiguration::HTTPMaximumConnectionsPerHost>("HTTPMaximumConnectionsPerHost");
  b.method<&NSURLSessionConfiguration::setHTTPMaximumConnectionsPerHost>("setHTTPMaximumConnectionsPerHost:");
}

namespace {

// The process-wide trust setting: set by a test or a tool at start.
struct CASetting {
  std::mutex lock;
  std::string file;
};

CASetting& caSetting() {
  static CASetting setting;
  return setting;
}

}  // namespace

NSURLSessionConfiguration::NSURLSessionConfiguration() : caFile_(defaultTrustedCAFile()) {}

Ref<NSURLSessionConfiguration> NSURLSessionConfiguration::defaultSessionConfiguration() {
  return make<NSURLSessionConfiguration>();
}

Ref<NSURLSessionConfiguration> NSURLSessionConfiguration::copyConfiguration() const {
  // The constructor has already resolved a CA file for the copy; the assignments below replace it
  // with the source's. A field added to the class must be added here too, or copies silently keep
  // its default.
  auto copy = make<NSURLSessionConfiguration>();
  copy->requestTimeout_ = requestTimeout_;
  copy->maxPerHost_ = maxPerHost_;
  copy->lowSpeedLimit_ = lowSpeedLimit_;
  copy->lowSpeedTime_ = lowSpeedTime_;
  copy->networkThreads_ = networkThreads_;
  copy->caFile_ = caFile_;
  copy->downloadFolder_ = downloadFolder_;
  return copy;
}

void NSURLSessionConfiguration::setDefaultTrustedCAFile(std::string pemFile) {
  std::lock_guard hold(caSetting().lock);
  caSetting().file = std::move(pemFile);
}

std::string NSURLSessionConfiguration::defaultTrustedCAFile() {
  {
    std::lock_guard hold(caSetting().lock);
    // Returned by value while the lock is held, so a concurrent setter cannot change the string
    // mid-copy.
    if (!caSetting().file.empty()) return caSetting().file;
  }
  const char* fromEnvironment = std::getenv("NET_CA_FILE");
  return fromEnvironment ? fromEnvironment : "";
}
