// What a transfer asks for and where its body goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/engine/Headers.h"

namespace net {

enum class Method { Get, Head };

// The body is written to this file as it arrives, never buffered whole.
// The file is opened when the final response's headers are in (after any
// redirects), so a transfer that fails before that leaves the file untouched.
struct FileTarget {
  std::string path;
  // Where the first body byte lands; later bytes follow it.
  std::int64_t offset = 0;
  // true: create or empty the file first. false: create if missing, keep the
  // bytes already there (several transfers can fill one pre-sized file).
  bool truncate = true;
  // Continuing a body the file holds the start of: only a 206 goes on at
  // `offset`; any other final reply replaces the file's content from byte 0.
  bool continues_only_partial = false;
  // An open file of the caller's to write into instead of opening `path`
  // (which then only names it in messages): the transfer writes through a
  // duplicate of the descriptor and closes that; the caller keeps its own.
  // -1: `path` is opened.
  int fd = -1;
};

struct Request {
  Method method = Method::Get;
  std::string url;
  HeaderList headers;
  // Absent: the body is collected in memory and handed over at completion.
  std::optional<FileTarget> file;
};

}  // namespace net
