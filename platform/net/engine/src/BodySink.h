// Where a transfer's body bytes go: a string in memory, or a file written in
// place with pwrite as the bytes arrive (no copy, no buffering of the body).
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
  // Closes the file; the body is complete on disk when this returns.
  std::optional<Error> close();

  std::int64_t written() const { return written_; }
  std::string take_memory() { return std::move(memory_); }

 private:
  std::optional<FileTarget> target_;
  std::string memory_;
  int fd_ = -1;
  bool open_ = false;
  std::int64_t written_ = 0;
};

}  // namespace net::detail
