// One transfer on the network thread: its easy handle, its callbacks, the
// response being read and the sink its body goes to.
//
// Everything here runs on the network thread only.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>

#include "BodySink.h"
#include "net/engine/Callbacks.h"
#include "net/engine/Request.h"
#include "net/engine/Session.h"
#include "net/engine/Settings.h"
#include "ResponseParser.h"

namespace net::detail {

using Clock = std::chrono::steady_clock;

class ActiveTransfer {
 public:
  ActiveTransfer(TransferId id, Request request, TransferCallbacks callbacks);
  ~ActiveTransfer();
  ActiveTransfer(const ActiveTransfer&) = delete;
  ActiveTransfer& operator=(const ActiveTransfer&) = delete;

  // Creates and configures the easy handle.
  std::optional<Error> prepare(const Settings& settings);
  CURL* handle() const { return easy_; }
  TransferId id() const { return id_; }
  const std::string& url() const { return request_.url; }
  // The queue it was admitted from.
  const std::string& origin() const { return origin_; }
  void set_origin(std::string origin) { origin_ = std::move(origin); }

  // The stall clock runs once the request is on a connection.
  bool waiting_for_data() const { return on_connection_; }
  Clock::time_point last_activity() const { return last_activity_; }

  // Later callbacks of libcurl for this transfer stop at once.
  void abort(Error reason);

  // Reports the end: libcurl's result, unless abort() gave a reason first.
  void complete(CURLcode code);
  // Reports an end that never reached libcurl or was taken away from it.
  void complete_with(Error error);

 private:
  static std::size_t header_thunk(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t write_thunk(char* data, std::size_t size, std::size_t count, void* self);
  static int prereq_thunk(void* self, char*, char*, int, int);
  static int loop_thunk(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  bool on_header_line(std::string_view line);
  bool on_final_response();
  bool on_body(std::string_view bytes);
  // After each pass of libcurl's loop (each read from the network): the
  // body's gathered bytes go to its file, and the progress says so.
  bool on_loop();
  void report_placed();
  void touch() { last_activity_ = Clock::now(); }
  void deliver(std::optional<Error> error);

  TransferId id_;
  std::string origin_;
  Request request_;
  TransferCallbacks callbacks_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  ResponseParser parser_;
  std::optional<Response> response_;
  BodySink sink_;
  std::optional<Error> abort_reason_;
  std::int64_t body_limit_ = -1;  // the final reply's declared body length, -1: none
  std::int64_t reported_ = 0;     // the body's bytes the progress has told of
  bool completed_ = false;

  bool on_connection_ = false;
  Clock::time_point last_activity_ = Clock::now();
};

}  // namespace net::detail
