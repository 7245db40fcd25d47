// Process-wide settings of the ranged downloader. The defaults are what the
// downloader is built for; tests shorten the waits so that stalls and retries
// run in well under a second, and a tool may choose the connection count.
//
//   auto s = qd::downloadSettings();
//   s.requestTimeout = 0.2;
//   qd::setDownloadSettings(s);
//
// A process that cannot reach these calls (the host, with the downloader inside the
// tweak) may shorten the waits through the environment: FETCHLING_REQUEST_TIMEOUT
// and FETCHLING_RETRY_PAUSE, in seconds, read once.
//
// Read when a download center or a length probe makes its session, and when
// a request fails.
// Thread-safety: both calls may come from any thread.
#pragma once

namespace qd {

struct DownloadSettings {
  double requestTimeout = 300.0;  // the center's session: longest wait for further data
  long connectionsPerHost = 0;    // the center's session: 0 keeps the platform's default
  int retries = 4;                // further attempts of a failed range
  double firstRetryPause = 0.5;   // seconds before the first retry; doubles each time
  double longestPause = 60.0;     // seconds: the most a retry waits, a server's Retry-After included
  double probeTimeout = 10.0;     // seconds: the most one request of the length probe may take, whole
  long lowSpeedLimit = 1024;      // bytes a second: a request slower than this over lowSpeedTime
  long lowSpeedTime = 30;         // seconds   counts as stalled and is retried
};

DownloadSettings downloadSettings();
void setDownloadSettings(const DownloadSettings& settings);

// Seconds to wait before the attempt after `failures` failed ones (1 or
// more): the first pause, doubled each time, or the server's Retry-After when
// longer, and never more than the longest pause. Every retry of the
// downloader (probe, ranges, whole file) waits this.
double retryPause(const DownloadSettings& settings, int failures, double serverPause);

}  // namespace qd
