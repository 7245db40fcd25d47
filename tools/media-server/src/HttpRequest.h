// Reading one HTTP/1.1 request head out of a connection's receive buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media_server {

struct HttpRequest {
  std::string method;
  std::string target;   // as sent: path and query
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;

  // The first field of that name, ignoring case.
  std::optional<std::string_view> header(std::string_view name) const;
  // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with "Connection: keep-alive".
  bool keep_alive() const;
  std::string_view raw_path() const;  // the target before '?'
  std::string_view query() const;     // the target after '?', empty when none
  bool has_body() const;              // announces a request body
};

// Whom a request is for. A browser page on another name that resolves to this
// machine (DNS rebinding) reaches the server with that name in its Host, and
// must not read the folder served.
enum class HostCheck {
  Own,      // 127.0.0.1:PORT or localhost:PORT (an HTTP/1.0 request may name none)
  Missing,  // an HTTP/1.1 request without a Host
  Foreign,  // any other name, or another port
};

HostCheck check_host(const HttpRequest& req, int port);

enum class HeadStatus { Complete, Incomplete, Malformed, TooLarge };

struct ParsedHead {
  HeadStatus status = HeadStatus::Incomplete;
  HttpRequest request;   // filled when Complete
  std::size_t consumed = 0;  // bytes of the buffer the head took, when Complete
};

ParsedHead parse_request_head(std::string_view buffer, std::size_t max_head_size);

}  // namespace media_server
