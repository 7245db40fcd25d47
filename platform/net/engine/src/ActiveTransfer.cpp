/*
 * Drives one HTTP transfer through a libcurl easy handle and turns libcurl's callbacks into the
 * transfer's own. Header lines go through the parser until a final reply appears; that reply picks
 * and opens the sink, body pieces are then written to it, and progress follows what the sink has
 * placed. A failure found inside a callback is stored as the abort reason, and the callback's
 * return value makes libcurl stop. prepare() has to succeed before the handle is run, and both
 * ways of ending meet in deliver(), which reports once.
 */
#include "ActiveTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "CurlError.h"
#include "CurlLibrary.h"

namespace net::detail {

namespace {

// Applied to the first request and to redirects alike, so a Location header cannot lead the
// transfer to another scheme such as file.
constexpr const char* kProtocols = "http,https";

// A 3xx without Location, and a 304, have nowhere to go on to, so they count as final replies.
bool is_redirect(const Response& r) {
  return r.status >= 300 && r.status < 400 && r.status != 304 && r.headers.contains("Location");
}

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  return url.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), url.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// The caller owns the returned list. Null means out of memory, but an empty header list would give
// null too, which is why prepare() calls this only when there are headers.
curl_slist* build_header_list(const HeaderList& headers) {
  curl_slist* list = nullptr;
  for (const Header& h : headers.fields()) {
    // "Name;" is how libcurl is told to send a field with an empty value.
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    // A failed append returns null and leaves the old list allocated, so the result is held apart
    // from `list` until it is known to be good.
    curl_slist* grown = curl().slist_append(list, line.c_str());
    if (!grown) {
      curl().slist_free_all(list);
      return nullptr;
    }
    list = grown;
  }
  return list;
}

// How many body bytes a reply declares: a 206's Content-Range span (a body
// with no Content-Length ends only when the server closes), else its
// Content-Length; -1 when it declares neither.
std::int64_t declared_body_length(const Response& r) {
  if (r.status == 206) {
    if (auto range = r.headers.find("Content-Range")) {
      unsigned long long first = 0, last = 0;
      std::string text(*range);
      // "bytes 100-199/1000" gives 199 - 100 + 1 = 100. A range that does not parse, or that ends
      // before it starts, falls through to Content-Length.
      if (std::sscanf(text.c_str(), "bytes %llu-%llu/", &first, &last) == 2 && last >= first) {
        return static_cast<std::int64_t>(last - first + 1);
      }
    }
  }
  return r.expected_length;
}

}  // namespace

// sink_ is built from request_.file, not from the parameter, which has been moved from by then;
// this relies on request_ being declared before sink_.
ActiveTransfer::ActiveTransfer(TransferId id, Request request, TransferCallbacks callbacks)
    : id_(id), request_(std::move(request)), callbacks_(std::move(callbacks)), sink_(request_.file) {}

ActiveTransfer::~ActiveTransfer() {
  // The handle goes first because it still points at the header list, which libcurl does not copy.
  if (easy_) curl().easy_cleanup(easy_);
  if (header_list_) curl().slist_free_all(header_list_);
}

// On an error the handle and list made so far stay in their members for the destructor to free.
std::optional<Error> ActiveTransfer::prepare(const Settings& s) {
  easy_ = curl().easy_init();
  if (!easy_) return Error{ErrorCode::Internal, "cannot create a transfer handle", 0};
  if (!request_.headers.empty()) {
    header_list_ = build_header_list(request_.headers);
    if (!header_list_) return Error{ErrorCode::Internal, "out of memory for request headers", 0};
  }
  // A setting of 0 becomes 16384 bytes; the default of 1 MiB passes unchanged.
  long buffer = static_cast<long>(std::clamp<std::size_t>(s.buffer_size, 16 * 1024, CURL_MAX_READ_SIZE));
  CURLcode rc = CURLE_OK;
  // The first failing option sticks in rc and the later ones are skipped, so one check at the end
  // is enough. Values reach a variadic function, so numeric options must be passed as long.
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl().easy_setopt(easy_, option, value);
  };
  set(CURLOPT_URL, request_.url.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, kProtocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, s.max_redirects);
  set(CURLOPT_NOBODY, request_.method == Method::Head ? 1L : 0L);
  set(CURLOPT_HTTPHEADER, header_list_);
  set(CURLOPT_BUFFERSIZE, buffer);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  if (s.low_speed_bytes_per_second > 0 && s.low_speed_time.count() > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, s.low_speed_bytes_per_second);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.low_speed_time.count()));
  }
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_HTTP_VERSION, s.multiplex ? static_cast<long>(CURL_HTTP_VERSION_2TLS)
                                        : static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Waiting for a connection to show whether it multiplexes only pays where it
  // can (HTTP/2 comes through TLS); on plain http libcurl would hold a second
  // transfer until the first one ends.
  set(CURLOPT_PIPEWAIT, s.multiplex && is_https(request_.url) ? 1L : 0L);
  if (!s.ca_file.empty()) set(CURLOPT_CAINFO, s.ca_file.c_str());
  if (!s.user_agent.empty()) set(CURLOPT_USERAGENT, s.user_agent.c_str());
  set(CURLOPT_HEADERFUNCTION, &ActiveTransfer::header_thunk);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &ActiveTransfer::write_thunk);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_PREREQFUNCTION, &ActiveTransfer::prereq_thunk);
  set(CURLOPT_PREREQDATA, static_cast<void*>(this));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &ActiveTransfer::loop_thunk);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  if (rc != CURLE_OK) return error_from_curl(rc, "");
  return std::nullopt;
}

// The first reason wins. Nothing is stopped here: the next libcurl callback sees the reason and
// returns its failure value.
void ActiveTransfer::abort(Error reason) {
  if (!abort_reason_) abort_reason_ = std::move(reason);
}

std::size_t ActiveTransfer::header_thunk(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<ActiveTransfer*>(self);
  std::size_t n = size * count;
  return t->on_header_line(std::string_view(data, n)) ? n : 0;
}

std::size_t ActiveTransfer::write_thunk(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<ActiveTransfer*>(self);
  std::size_t n = size * count;
  return t->on_body(std::string_view(data, n)) ? n : 0;
}

// Called when a connection is ready and the request is about to be sent, so time spent queued or
// connecting is not counted as a stall.
int ActiveTransfer::prereq_thunk(void* self, char*, char*, int, int) {
  auto* t = static_cast<ActiveTransfer*>(self);
  t->on_connection_ = true;
  t->touch();
  return t->abort_reason_ ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

int ActiveTransfer::loop_thunk(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<ActiveTransfer*>(self)->on_loop() ? 0 : 1;
}

// Settling comes before reporting, so the progress includes the bytes this pass has put in place.
bool ActiveTransfer::on_loop() {
  if (abort_reason_) return false;
  if (auto error = sink_.settle()) {
    abort(std::move(*error));
    return false;
  }
  report_placed();
  return true;
}

// Progress tells of bytes in their place only: what reads the file on its
// word (a download's state) never names a byte still gathering.
void ActiveTransfer::report_placed() {
  // With 1000 bytes reported and 4096 placed, the step is 3096 and the total 4096. Nothing is
  // reported when the count has not moved or before a final reply.
  std::int64_t placed = sink_.placed();
  if (placed == reported_ || !callbacks_.on_progress || !response_) return;
  std::int64_t fresh = placed - reported_;
  reported_ = placed;
  callbacks_.on_progress(Progress{fresh, placed, response_->expected_length});
}

bool ActiveTransfer::on_header_line(std::string_view line) {
  if (abort_reason_) return false;
  if (response_) {
    touch();
    return true;  // trailers after the final reply's block
  }
  ResponseParser::Line kind = parser_.feed(line);
  // An interim 1xx reply is no data: a server sending one every second must
  // not keep a request alive that never gets its reply.
  int status = parser_.response().status;
  if (status < 100 || status >= 200) touch();
  if (kind != ResponseParser::Line::End) return true;
  const Response& block = parser_.response();
  if (block.status < 200 || is_redirect(block)) return true;  // libcurl goes on to the next reply
  return on_final_response();
}

// The order matters: on_response may cancel before a file is touched, choose_file may redirect the
// sink only while it is unopened, and the length limit is set before the first body piece.
bool ActiveTransfer::on_final_response() {
  response_ = parser_.take();
  char* url = nullptr;
  if (curl().easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) response_->url = url;
  if (callbacks_.on_response && callbacks_.on_response(*response_) == ResponseAction::Cancel) {
    abort(Error{ErrorCode::Cancelled, "cancelled on response", 0});
    return false;
  }
  if (callbacks_.choose_file) {
    if (auto target = callbacks_.choose_file(*response_)) sink_.retarget(std::move(*target));
  }
  if (auto error = sink_.open(response_->expected_length, response_->status)) {
    abort(std::move(*error));
    return false;
  }
  body_limit_ = declared_body_length(*response_);
  return true;
}

bool ActiveTransfer::on_body(std::string_view bytes) {
  if (abort_reason_) return false;
  touch();
  if (!sink_.is_open()) return true;  // not the final reply's body
  // Where the bytes arrive, the body stops at its declared length: no reply
  // can make a transfer read more than that and one buffer.
  bool too_long = body_limit_ >= 0 && static_cast<std::int64_t>(bytes.size()) > body_limit_ - sink_.written();
  if (too_long) bytes = bytes.substr(0, static_cast<std::size_t>(body_limit_ - sink_.written()));
  if (auto error = sink_.write(bytes)) {
    abort(std::move(*error));
    return false;
  }
  if (callbacks_.on_data) callbacks_.on_data(bytes);
  report_placed();
  if (too_long) {
    abort(Error{ErrorCode::BadServerResponse,
                "the reply's body is longer than the " + std::to_string(body_limit_) + " bytes it declared", 0});
  }
  return !abort_reason_;
}

void ActiveTransfer::complete(CURLcode code) {
  // When a callback of ours stopped the transfer, libcurl's code only says that a callback failed,
  // so the stored reason takes precedence.
  std::optional<Error> error = abort_reason_;
  if (!error && code != CURLE_OK) error = error_from_curl(code, error_buffer_, !response_);
  deliver(std::move(error));
}

void ActiveTransfer::complete_with(Error error) {
  deliver(abort_reason_ ? abort_reason_ : std::optional<Error>(std::move(error)));
}

void ActiveTransfer::deliver(std::optional<Error> error) {
  if (completed_) return;
  completed_ = true;
  // Closing can fail too, but that error is used only if there is no earlier one. The last
  // progress comes after it and before response_ is moved out, since it reads the expected length.
  if (auto close_error = sink_.close(); close_error && !error) error = std::move(close_error);
  report_placed();
  if (!error && !response_) {
    error = Error{ErrorCode::BadServerResponse, "no response", 0};
  }
  if (error && error->url.empty()) error->url = request_.url;
  // The test is on the request's own file, so a body is handed over in memory only when the
  // request named none.
  Outcome outcome{std::move(error), std::move(response_), request_.file ? std::string() : sink_.take_memory(),
                  sink_.written()};
  if (callbacks_.on_complete) callbacks_.on_complete(std::move(outcome));
}

}  // namespace net::detail
