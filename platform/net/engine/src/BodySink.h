// Where a transfer's body bytes go: a string in memory, or a file written in
// place with pwrite. libcurl hands a body over in pieces of 16 KiB, many of
// them per read from the network; a file's bytes gather (up to kGather) and
// reach it in one write when settle() is called, which the transfer does
// after each read, or when the gathered bytes fill kGather.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/engine/Error.h"
#include "net/engine/Request.h"

namespace net::detail {

class BodySink {
 public:
  // Memory when target is absent.
  explicit BodySink(std::optional<FileTarget> target) : target_(std::move(target)) {}
  ~BodySink();
  BodySink(const BodySink&) = delete;
  BodySink& operator=(const BodySink&) = delete;

  // Opens the file (or reserves memory for expected bytes, when known). A
  // file that continues only a 206 (FileTarget) is emptied for another status.
  std::optional<Error> open(std::int64_t expected, int status);
  // Another file than the one given at construction; before open() only,
  // and only for a sink that writes to a file.
  void retarget(FileTarget target);
  bool is_open() const { return open_; }
  std::optional<Error> write(std::string_view bytes);
  // Writes the gathered bytes to the file.
  std::optional<Error> settle();
  // Settles and closes the file; the body is complete in it when this returns.
  std::optional<Error> close();

  // The bytes taken, and of them those in their place (all, in memory).
  std::int64_t written() const { return written_ + static_cast<std::int64_t>(gathered_.size()); }
  std::int64_t placed() const { return written_; }
  std::string take_memory() { return std::move(memory_); }

  static constexpr std::size_t kGather = 256 * 1024;

 private:
  std::optional<Error> put(std::string_view bytes);

  std::optional<FileTarget> target_;
  std::string memory_;
  std::string gathered_;  // a file's bytes not yet written to it
  int fd_ = -1;
  bool open_ = false;
  std::int64_t written_ = 0;  // in memory, or in the file
};

}  // namespace net::detail
