// Builds a Response from the header lines libcurl hands over one at a time.
//
// libcurl reports the header block of every reply on the way, redirects and
// interim 1xx replies included; each status line starts a new block, and the
// block of the final reply is the one the transfer reports.
#pragma once

#include <string_view>
#include <vector>

#include "net/engine/Response.h"

namespace net::detail {

class ResponseParser {
 public:
  enum class Line { Status, Field, End, Ignored };

  // Takes one line including its line ending.
  Line feed(std::string_view line);

  // The block read so far (complete once feed() returned End).
  const Response& response() const { return response_; }
  Response take() { return std::move(response_); }

 private:
  Response response_;
  std::vector<Header> fields_;  // of the block being read
  bool in_block_ = false;
};

// Content-Length's value, -1 when absent, repeated with different values, or not a number.
std::int64_t content_length_of(const HeaderList& headers);

}  // namespace net::detail
