// Requests seen and connections open, for the tests to inspect.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "media_server/MediaServer.h"

namespace media_server {

class ServerStats {
 public:
  // Returns the new connection's number.
  std::uint64_t connection_opened();
  void connection_closed();
  // Requests are recorded before their reply goes out, so a client that has
  // its answer always finds the request counted; the bytes follow later.
  std::size_t record(RequestRecord record);
  void set_body_bytes(std::size_t index, std::int64_t bytes);

  std::vector<RequestRecord> requests() const;
  std::size_t count(std::string_view path, std::string_view method) const;  // empty method: any
  std::uint64_t accepted() const;
  int open() const;
  int peak() const;
  void reset();

 private:
  mutable std::mutex mutex_;
  std::vector<RequestRecord> requests_;
  std::size_t generation_offset_ = 0;  // records dropped by reset(), so old indexes miss
  std::uint64_t accepted_total_ = 0;   // never reset: connection numbers stay unique
  std::uint64_t accepted_since_reset_ = 0;
  int open_ = 0;
  int peak_ = 0;
};

}  // namespace media_server
