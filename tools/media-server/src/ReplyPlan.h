// What to answer to one request: a pure decision from the request, the file
// and the fault in force, so every fault's reply can be checked without sockets.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media_server/Fault.h"

namespace media_server {

struct FileFacts {
  bool found = false;
  int missing_status = 404;  // the status to answer when not found
  std::int64_t size = 0;
  std::string content_type = "application/octet-stream";
  std::string etag;           // "\"...\"" from the file's identity and time; empty: none sent
  std::string last_modified;  // an HTTP date; empty: none sent
};

struct ReplyPlan {
  enum class End { Complete, Drop, Stall };

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string text_body;          // a body not taken from the file
  std::int64_t file_offset = 0;   // where the body starts in the file
  std::int64_t file_bytes = 0;    // how many file bytes to send
  End end = End::Complete;
  std::chrono::milliseconds delay{0};  // before the first byte
  std::chrono::milliseconds stall{0};  // for End::Stall
  bool close = false;             // close the connection after this reply
  bool endless = false;           // after the file bytes, filler until the peer leaves
  std::chrono::milliseconds trickle{0};   // > 0: every byte of the reply alone, this far apart
  std::chrono::milliseconds interims{0};  // > 0: only "103" interims, this far apart
  std::string status_line;        // replaces "HTTP/1.1 <status> <reason>" when set
  bool held = false;              // waits for the server's release before its first byte

  std::optional<std::string_view> header(std::string_view name) const;
};

// fault is the one in force for this request (FaultKind::None when none is).
// A Range with an If-Range that names neither the ETag nor the Last-Modified
// of the file (a weak ETag never matches) gets the whole file.
ReplyPlan plan_reply(std::string_view method, const FileFacts& file, std::optional<std::string_view> range,
                     const Fault& fault, std::optional<std::string_view> if_range = std::nullopt);

std::string_view reason_phrase(int status);
std::string content_type_for(std::string_view path);

}  // namespace media_server
