// The body of one range reply, mapped from its temporary file for reading.
//
// The piece is read once, straight from the file's pages: no buffer is
// allocated or filled, and its memory goes back when the piece is released,
// so a download holds at most one mapping per reply being written.
//
//   qd::MappedPiece piece(hostPath);
//   if (piece.ok()) handle->tryWriteAt(offset, piece.bytes(), piece.size());
//
// Thread-safety: one owner at a time.
#pragma once

#include <cstddef>
#include <string>

namespace qd {

class MappedPiece {
 public:
  explicit MappedPiece(const std::string& hostPath);
  ~MappedPiece();
  MappedPiece(const MappedPiece&) = delete;
  MappedPiece& operator=(const MappedPiece&) = delete;

  bool ok() const { return error_.empty(); }
  // Why the file could not be read.
  const std::string& error() const { return error_; }
  const void* bytes() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::string error_;
};

}  // namespace qd
