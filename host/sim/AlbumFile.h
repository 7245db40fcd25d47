// A video of the photo album opened for the device page's player: only a
// regular file that the album folder itself holds, never a link (to a file
// elsewhere or to a folder), nor anything below another folder.
//
//   auto file = host::sim::AlbumFile::open(albumFolder, "IMG_0001.MP4");
//   if (!file) reply(404, file.error().message);
//   file->readAt(offset, buffer, length);
//
// Thread-safety: readAt from any thread (it does not move a shared offset).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/Result.h"

namespace host::sim {

class AlbumFile {
 public:
  // `folder` is the album's host path; `name` a file name in it. An error
  // that names the file when it is not there, not a regular file, or a link.
  static fdn::Result<std::shared_ptr<AlbumFile>> open(const std::string& folder, const std::string& name);
  ~AlbumFile();
  AlbumFile(const AlbumFile&) = delete;
  AlbumFile& operator=(const AlbumFile&) = delete;

  uint64_t size() const { return size_; }
  // Up to `length` bytes from `offset`; how many were read, 0 at the end, -1 on an error.
  ssize_t readAt(uint64_t offset, char* into, size_t length) const;

 private:
  AlbumFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  uint64_t size_;
};

// A name the album folder could hold: no folder parts, nothing hidden.
bool plainAlbumName(const std::string& name);

}  // namespace host::sim
