// What the server says the file's length is, asked the way the downloader
// asks (a HEAD, or a GET of one byte), for -c on an output that is already
// there: the same length means it is complete, as wget -c judges it.
//
// Runs the main run loop until the answer comes or `stopped` turns true.
// Thread-safety: the main thread.
#pragma once

#include <functional>
#include <string>

namespace fetchling_download {

struct ServerLength {
  long long total = -1;  // -1 when unknown
  std::string error;     // why, when unknown (and not stopped)
};

ServerLength askServerLength(const std::string& url, const std::function<bool()>& stopped);

}  // namespace fetchling_download
