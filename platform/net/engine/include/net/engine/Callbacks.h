// What a transfer reports while it runs and when it ends.
//
// All callbacks run on the session's network thread, one at a time, in this
// order: on_response once (when the final reply's headers are in), then
// on_data/on_progress per received piece, then on_complete exactly once.
// on_complete also comes for a transfer that failed before any response.
// They must not block for long: every transfer of the session waits meanwhile.
// They may call any Session method except shutdown() (see Session.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/engine/Error.h"
#include "net/engine/Request.h"
#include "net/engine/Response.h"

namespace net {

struct Progress {
  std::int64_t bytes = 0;           // written in this step
  std::int64_t total = 0;           // written so far
  std::int64_t expected = -1;       // the response's Content-Length, -1 when unknown
};

struct Outcome {
  std::optional<Error> error;       // absent: the whole reply arrived
  std::optional<Response> response; // present once a final reply's headers came in
  std::string body;                 // the body, for memory transfers only
  std::int64_t bytes_received = 0;  // body bytes written to memory or file
};

enum class ResponseAction { Proceed, Cancel };

struct TransferCallbacks {
  // Cancel stops the transfer before any body byte is written; it then
  // completes with ErrorCode::Cancelled.
  std::function<ResponseAction(const Response&)> on_response;
  // Right after on_response, before any body byte: a file the body goes to
  // instead of the request's own target; nullopt keeps that. A transfer
  // whose request has no file keeps its body in memory whatever this says.
  std::function<std::optional<FileTarget>(const Response&)> choose_file;
  // Each piece of the body as it arrives (valid only during the call).
  std::function<void(std::string_view)> on_data;
  std::function<void(const Progress&)> on_progress;
  std::function<void(Outcome)> on_complete;
};

}  // namespace net
