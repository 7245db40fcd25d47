/*
 * Splits a receive buffer into one parsed request head and answers questions about it.
 * parse_request_head looks for the blank line that ends the head, checks the size limit, then
 * reads the request line and the fields into owned strings. The HttpRequest methods look fields up
 * by name on each call, and the views they return point into the request, so they must not outlive
 * it.
 */
#include "HttpRequest.h"

#include <algorithm>

namespace media_server {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  // The casts matter because std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimField(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool parse_request_line(std::string_view line, HttpRequest& req) {
  // For "GET /a HTTP/1.1" a is 3 and b is 6, giving target "/a". A further space ends up in the
  // version, which then fails the comparison below.
  std::size_t a = line.find(' ');
  if (a == std::string_view::npos || a == 0) return false;
  std::size_t b = line.find(' ', a + 1);
  if (b == std::string_view::npos || b == a + 1) return false;
  req.method = std::string(line.substr(0, a));
  req.target = std::string(line.substr(a + 1, b - a - 1));
  req.version = std::string(trimField(line.substr(b + 1)));
  return req.version == "HTTP/1.1" || req.version == "HTTP/1.0";
}

}  // namespace

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return std::string_view(v);
  }
  return std::nullopt;
}

bool HttpRequest::keep_alive() const {
  auto connection = header("Connection");
  // An HTTP/1.0 connection closes by default. The whole field value is compared, so a list such as
  // "keep-alive, x" does not match.
  if (version == "HTTP/1.0") return connection && iequals(trimField(*connection), "keep-alive");
  return !(connection && iequals(trimField(*connection), "close"));
}

HostCheck check_host(const HttpRequest& req, int port) {
  auto host = req.header("Host");
  if (!host) return req.version == "HTTP/1.0" ? HostCheck::Own : HostCheck::Missing;
  const std::string_view name = trimField(*host);
  const std::string suffix = ":" + std::to_string(port);
  // The port is required, so a bare "localhost" is Foreign; the size test also refuses ":8080",
  // which has no name before the port.
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return HostCheck::Foreign;
  const std::string_view bare = name.substr(0, name.size() - suffix.size());
  return iequals(bare, "127.0.0.1") || iequals(bare, "localhost") ? HostCheck::Own : HostCheck::Foreign;
}

std::string_view HttpRequest::raw_path() const {
  std::string_view t = target;
  // Without a '?' find gives npos, and substr then returns the whole target.
  return t.substr(0, t.find('?'));
}

std::string_view HttpRequest::query() const {
  std::string_view t = target;
  std::size_t q = t.find('?');
  return q == std::string_view::npos ? std::string_view() : t.substr(q + 1);
}

bool HttpRequest::has_body() const {
  if (header("Transfer-Encoding")) return true;
  auto length = header("Content-Length");
  // Compared as text: any value but exactly "0" counts as a body.
  return length && trimField(*length) != "0";
}

ParsedHead parse_request_head(std::string_view buffer, std::size_t max_head_size) {
  // Tolerate empty lines before a request, as HTTP asks servers to.
  std::size_t start = 0;
  while (start + 1 < buffer.size() && buffer[start] == '\r' && buffer[start + 1] == '\n') start += 2;
  std::size_t end = buffer.find("\r\n\r\n", start);
  if (end == std::string_view::npos) {
    // An unfinished head is refused once it outgrows the limit, so a client cannot make the buffer
    // grow without end.
    return {buffer.size() - start > max_head_size ? HeadStatus::TooLarge : HeadStatus::Incomplete, {}, 0};
  }
  if (end - start > max_head_size) return {HeadStatus::TooLarge, {}, 0};

  ParsedHead parsed;
  std::string_view head = buffer.substr(start, end - start);
  std::size_t line_end = head.find("\r\n");
  if (!parse_request_line(head.substr(0, line_end), parsed.request)) return {HeadStatus::Malformed, {}, 0};
  // `head` stops before the blank line, so its last field has no line end; find then gives npos,
  // that field is still stored, and the loop stops.
  while (line_end != std::string_view::npos) {
    head.remove_prefix(line_end + 2);
    line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return {HeadStatus::Malformed, {}, 0};
    parsed.request.headers.emplace_back(std::string(trimField(line.substr(0, colon))),
                                        std::string(trimField(line.substr(colon + 1))));
  }
  parsed.status = HeadStatus::Complete;
  // Counted from the start of the buffer, so skipped empty lines are included along with the four
  // bytes of the blank line; what follows belongs to the next read.
  parsed.consumed = end + 4;
  return parsed;
}

}  // namespace media_server
