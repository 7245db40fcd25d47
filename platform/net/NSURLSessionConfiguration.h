// NSURLSessionConfiguration: the settings a session is made with. The session
// copies them when it is made; changing a configuration later does not reach
// sessions made from it.
//
//   auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
//   config->setTimeoutIntervalForRequest(300.0);
//   auto session = NSURLSession::sessionWithConfiguration(config, delegate, nullptr);
//
// Trusted certificates: TLS certificates are always verified, against the
// system's authorities, or against the PEM file that TLSTrustedCAFile names
// (a local authority of tests and benchmarks). A new configuration takes that
// file from the process-wide setting setDefaultTrustedCAFile(), else from the
// environment variable NET_CA_FILE, else uses the system's authorities.
//
// Thread-safety: a configuration is set up by one thread and then handed to a
// session; the process-wide CA setting may be changed from any thread.
#pragma once

#include <string>

#include "runtime/ClassDef.h"

class NSURLSessionConfiguration : public NSObject {
  RT_DECLARE_CLASS(NSURLSessionConfiguration, NSObject)

 public:
  NSURLSessionConfiguration();
  static Ref<NSURLSessionConfiguration> defaultSessionConfiguration();

  // The longest wait for further data on a request, in seconds (default 60).
  double timeoutIntervalForRequest() const { return requestTimeout_; }
  void setTimeoutIntervalForRequest(double seconds) { requestTimeout_ = seconds; }
  // Connections open at once to one host (default 6). With HTTP/2 this bounds
  // connections; the requests to the host share them.
  long HTTPMaximumConnectionsPerHost() const { return maxPerHost_; }
  void setHTTPMaximumConnectionsPerHost(long count) { maxPerHost_ = count; }

  // A request that receives fewer than lowSpeedLimit body bytes a second
  // over lowSpeedTime seconds fails as timed out (NSURLErrorTimedOut): a
  // trickling server holds no request for ever. 0 for either (the default):
  // only the request time-out applies.
  long lowSpeedLimit() const { return lowSpeedLimit_; }
  long lowSpeedTime() const { return lowSpeedTime_; }
  void setLowSpeedLimit(long bytesPerSecond, long seconds) {
    lowSpeedLimit_ = bytesPerSecond;
    lowSpeedTime_ = seconds;
  }

  // The most network threads the session's plain-http transfers are spread
  // over; 0 (the default): one per connection allowed to a host, up to six.
  // A client whose transfers all write into one file asks for 1: writers of
  // one file queue for it in the kernel, and one thread writes it for less.
  long networkThreads() const { return networkThreads_; }
  void setNetworkThreads(long count) { networkThreads_ = count; }

  const std::string& TLSTrustedCAFile() const { return caFile_; }
  void setTLSTrustedCAFile(std::string pemFile) { caFile_ = std::move(pemFile); }

  // The folder (a device path) where download tasks keep their bodies; ""
  // (the default) is the app's tmp folder. A client that moves bodies into
  // a file of its own picks one on that file's volume, so the move is a
  // copy within one file system. The folder must exist and be the user's.
  const std::string& downloadFolder() const { return downloadFolder_; }
  void setDownloadFolder(std::string devicePath) { downloadFolder_ = std::move(devicePath); }

  Ref<NSURLSessionConfiguration> copyConfiguration() const;

  // "" goes back to NET_CA_FILE or the system's authorities.
  static void setDefaultTrustedCAFile(std::string pemFile);
  static std::string defaultTrustedCAFile();

 private:
  double requestTimeout_ = 60.0;
  long maxPerHost_ = 6;
  long lowSpeedLimit_ = 0;
  long lowSpeedTime_ = 0;
  long networkThreads_ = 0;
  std::string caFile_;
  std::string downloadFolder_;
};
