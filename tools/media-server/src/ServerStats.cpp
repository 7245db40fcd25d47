/*
 * Keeps request records and connection counts behind one mutex, which every method takes for its
 * whole body. The mutex is not recursive, so a method must not call another one of the class.
 * record hands out an index that set_body_bytes uses later, and reset may come between the two.
 */
#include "ServerStats.h"

#include <algorithm>

namespace media_server {

std::uint64_t ServerStats::connection_opened() {
  std::lock_guard lock(mutex_);
  ++accepted_since_reset_;
  peak_ = std::max(peak_, ++open_);
  return ++accepted_total_;
}

void ServerStats::connection_closed() {
  std::lock_guard lock(mutex_);
  --open_;
}

std::size_t ServerStats::record(RequestRecord record) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(record));
  // Indexes keep growing across resets: after 3 records and a reset the offset is 3, so the next
  // record gets 3 + 1 - 1 = 3 and a late update for index 1 misses it.
  return generation_offset_ + requests_.size() - 1;
}

void ServerStats::set_body_bytes(std::size_t index, std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  if (index < generation_offset_) return;  // forgotten by reset()
  std::size_t i = index - generation_offset_;
  if (i < requests_.size()) requests_[i].body_bytes = bytes;
}

std::vector<RequestRecord> ServerStats::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ServerStats::count(std::string_view path, std::string_view method) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const RequestRecord& r) {
    return r.path == path && (method.empty() || r.method == method);
  }));
}

std::uint64_t ServerStats::accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_since_reset_;
}

int ServerStats::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

int ServerStats::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void ServerStats::reset() {
  std::lock_guard lock(mutex_);
  generation_offset_ += requests_.size();
  requests_.clear();
  accepted_since_reset_ = 0;
  // Connections still open carry over, so the new peak starts from them and not from zero.
  peak_ = open_;
}

}  // namespace media_server
