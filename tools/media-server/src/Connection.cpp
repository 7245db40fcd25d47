#include "Connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "HttpRequest.h"
#include "Query.h"
#include "ReplyPlan.h"
#include "Transport.h"

namespace media_server {

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kChunk = 256 * 1024;

bool send_all(Transport& out, std::string_view data) { return data.empty() || out.write_all(data); }

// Reads more bytes into buffer; false on end of stream, error or idle time-out.
bool receive_more(Transport& in, std::string& buffer) {
  char chunk[8192];
  ssize_t n = in.read(chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return true;
}

// An HTTP date of the file's time, to the second.
std::string http_date(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

std::string format_head(const ReplyPlan& plan, bool keep_alive) {
  std::string head = plan.status_line.empty() ? "HTTP/1.1 " + std::to_string(plan.status) + " " +
                                                    std::string(reason_phrase(plan.status))
                                              : plan.status_line;
  head += "\r\n";
  // As an origin server with a clock must: it tells a client whether a
  // Last-Modified can be a strong validator.
  head += "Date: " + http_date(std::time(nullptr)) + "\r\n";
  for (const auto& [k, v] : plan.headers) head += k + ": " + v + "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

// A strong ETag that changes whenever the file is replaced or rewritten.
std::string etag_of(const struct stat& st) {
  char text[96];
  std::snprintf(text, sizeof text, "\"%llx-%llx-%llx%09ld\"", static_cast<unsigned long long>(st.st_ino),
                static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(st.st_mtim.tv_sec),
                static_cast<long>(st.st_mtim.tv_nsec));
  return text;
}

class ConnectionServer {
 public:
  ConnectionServer(Transport& transport, std::uint64_t id, const std::string& peer, ServeContext& context)
      : fd_(transport), id_(id), peer_(peer), ctx_(context), chunk_(kChunk) {}

  void run() {
    while (!ctx_.stop.raised()) {
      ParsedHead parsed = parse_request_head(buffer_, kMaxHead);
      if (parsed.status == HeadStatus::Incomplete) {
        if (!receive_more(fd_, buffer_)) return;
        continue;
      }
      if (parsed.status != HeadStatus::Complete) {
        reject(parsed.status == HeadStatus::TooLarge ? 431 : 400, {});
        return;
      }
      buffer_.erase(0, parsed.consumed);
      if (!serve(parsed.request)) return;
    }
  }

 private:
  // Returns false when the connection must end.
  bool serve(const HttpRequest& req) {
    if (req.method != "GET" && req.method != "HEAD") return reject(501, req);
    if (req.has_body()) return reject(400, req);
    switch (check_host(req, ctx_.port)) {
      case HostCheck::Own: break;
      case HostCheck::Missing: return reject(400, req, "400 Bad Request: the request names no Host\n");
      case HostCheck::Foreign:
        return reject(403, req, "403 Forbidden: this server answers requests for 127.0.0.1:" +
                                    std::to_string(ctx_.port) + " and localhost:" + std::to_string(ctx_.port) +
                                    " only\n");
    }
    auto path = percent_decode(req.raw_path());
    if (!path) return reject(400, req);
    FaultParse query_fault = parse_fault_query(req.query());
    if (!query_fault.error.empty()) return reject(400, req, query_fault.error + "\n");

    FileFacts facts;
    ResolvedPath resolved = ctx_.resolver.resolve(*path);
    if (resolved.status == Resolution::Found) {
      facts.found = true;
      facts.content_type = content_type_for(*path);
    } else {
      facts.missing_status = resolved.status == Resolution::Forbidden ? 403
                             : resolved.status == Resolution::BadPath ? 400
                                                                       : 404;
    }
    int file = -1;
    if (facts.found) {
      file = ::open(resolved.file.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (file < 0 || ::fstat(file, &st) != 0) {
        if (file >= 0) ::close(file);
        return reject(500, req);
      }
      facts.size = st.st_size;
      facts.etag = etag_of(st);
      facts.last_modified = http_date(st.st_mtim.tv_sec);
    }
    Fault fault = ctx_.faults.take(*path, req.target, query_fault.fault, req.method);
    if (fault.kind == FaultKind::WholeOtherFile && facts.found) serve_other_file(fault.location, file, facts);
    ReplyPlan plan = plan_reply(req.method, facts, req.header("Range"), fault, req.header("If-Range"));
    // Before the reply goes out: the client's next request already meets the new file.
    if (fault.kind == FaultKind::ReplaceAfterHead && facts.found) replace(resolved.file, fault.location);
    bool keep = send_reply(req, *path, plan, file);
    if (file >= 0) ::close(file);
    return keep;
  }

  // The bytes of `name` (a file in the folder) in place of the path's, as a
  // cache or a host that holds another file under the name would send them:
  // with no validator at all.
  void serve_other_file(const std::string& name, int& file, FileFacts& facts) {
    ResolvedPath other = ctx_.resolver.resolve("/" + name);
    if (other.status != Resolution::Found) return;
    int fd = ::open(other.file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      return;
    }
    ::close(file);
    file = fd;
    facts.size = st.st_size;
    facts.etag.clear();
    facts.last_modified.clear();
  }

  // The file at `with` (a name in the folder) takes the place of `file`, as
  // a publisher replaces a file: the old one's readers keep the old bytes.
  void replace(const std::string& file, const std::string& with) {
    ResolvedPath replacement = ctx_.resolver.resolve("/" + with);
    if (replacement.status == Resolution::Found) ::rename(replacement.file.c_str(), file.c_str());
  }

  bool send_reply(const HttpRequest& req, const std::string& path, const ReplyPlan& plan, int file) {
    if (plan.held && !ctx_.gate.pass(ctx_.stop)) return false;
    if (plan.delay.count() > 0 && ctx_.stop.wait_for(plan.delay)) return false;
    bool keep_alive = req.keep_alive() && !plan.close;
    std::size_t record = ctx_.stats.record(make_record(req, path, plan.status));
    std::int64_t sent = 0;
    if (plan.interims.count() > 0) return send_interims(plan.interims);
    if (plan.trickle.count() > 0) {
      // A HEAD's head is trickled; otherwise the head goes at once and the body trickles.
      if (req.method == "HEAD") {
        trickle(format_head(plan, false), plan.trickle);
      } else if (send_all(fd_, format_head(plan, false))) {
        trickle_file(file, plan.file_offset, plan.file_bytes, plan.trickle);
      }
      return false;
    }
    bool ok = send_all(fd_, format_head(plan, keep_alive)) && send_all(fd_, plan.text_body) &&
              send_file(file, plan.file_offset, plan.file_bytes, sent) && (!plan.endless || send_filler());
    sent += static_cast<std::int64_t>(plan.text_body.size());
    ctx_.stats.set_body_bytes(record, sent);
    log(req, plan.status, sent);
    if (!ok) return false;
    if (plan.end == ReplyPlan::End::Stall) ctx_.stop.wait_for(plan.stall);
    return keep_alive;
  }

  // Interim replies until the peer leaves or the server stops; never the reply.
  bool send_interims(std::chrono::milliseconds interval) {
    while (!ctx_.stop.wait_for(interval)) {
      if (!send_all(fd_, "HTTP/1.1 103 Early Hints\r\nLink: </hint>; rel=preload\r\n\r\n")) return false;
    }
    return false;
  }

  void trickle(const std::string& bytes, std::chrono::milliseconds interval) {
    for (char c : bytes) {
      if (!send_all(fd_, std::string_view(&c, 1)) || ctx_.stop.wait_for(interval)) return;
    }
  }

  void trickle_file(int file, std::int64_t offset, std::int64_t count, std::chrono::milliseconds interval) {
    for (std::int64_t i = 0; i < count; ++i) {
      char c = 0;
      if (::pread(file, &c, 1, offset + i) != 1) return;
      if (!send_all(fd_, std::string_view(&c, 1)) || ctx_.stop.wait_for(interval)) return;
    }
  }

  // Bytes without end, until the peer leaves or the server stops.
  bool send_filler() {
    std::string filler(kChunk, 'z');
    while (!ctx_.stop.raised()) {
      if (!send_all(fd_, filler)) return false;
    }
    return false;
  }

  bool send_file(int file, std::int64_t offset, std::int64_t count, std::int64_t& sent) {
    while (sent < count) {
      std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(count - sent, kChunk));
      ssize_t n = ::pread(file, chunk_.data(), want, offset + sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // the file shrank under us
      if (!send_all(fd_, std::string_view(chunk_.data(), static_cast<std::size_t>(n)))) return false;
      sent += n;
    }
    return true;
  }

  bool reject(int status, const HttpRequest& req, std::string text = {}) {
    if (text.empty()) text = std::to_string(status) + " " + std::string(reason_phrase(status)) + "\n";
    ReplyPlan plan;
    plan.status = status;
    plan.headers = {{"Content-Type", "text/plain"}, {"Content-Length", std::to_string(text.size())}};
    std::int64_t bytes = req.method == "HEAD" ? 0 : static_cast<std::int64_t>(text.size());
    RequestRecord record = make_record(req, std::string(req.raw_path()), status);
    record.body_bytes = bytes;
    ctx_.stats.record(std::move(record));
    send_all(fd_, format_head(plan, false));
    if (bytes > 0) send_all(fd_, text);
    log(req, status, bytes);
    return false;
  }

  RequestRecord make_record(const HttpRequest& req, const std::string& path, int status) const {
    return RequestRecord{id_,    req.method, path, std::string(req.header("Range").value_or("")),
                         std::string(req.header("If-Range").value_or("")), status, 0};
  }

  // The target as the log shows it: the query's names without their values,
  // which may be a client's signature ("/a.bin?fault&bytes", "/a.bin?sig").
  static std::string shownTarget(const HttpRequest& req) {
    std::string shown(req.raw_path());
    std::string_view query = req.query();
    if (query.empty()) return shown;
    char separator = '?';
    while (!query.empty()) {
      std::string_view param = query.substr(0, query.find('&'));
      shown += separator;
      shown += param.substr(0, param.find('='));
      separator = '&';
      query.remove_prefix(std::min(query.size(), param.size() + 1));
    }
    return shown;
  }

  void log(const HttpRequest& req, int status, std::int64_t bytes) {
    if (!ctx_.options.log) return;
    std::string line = peer_ + " #" + std::to_string(id_) + " \"" + req.method + " " + shownTarget(req) + "\"";
    if (auto range = req.header("Range")) line += " range=\"" + std::string(*range) + "\"";
    line += " " + std::to_string(status) + " " + std::to_string(bytes);
    ctx_.options.log(line);
  }

  Transport& fd_;
  std::uint64_t id_;
  const std::string& peer_;
  ServeContext& ctx_;
  std::string buffer_;
  std::vector<char> chunk_;  // one read buffer for every body on this connection
};

}  // namespace

void serve_connection(int fd, std::uint64_t id, const std::string& peer, ServeContext& context) {
  std::unique_ptr<Transport> transport;
  if (context.tls) {
    std::string error;
    transport = tls_transport(context.tls, fd, error);
    if (!transport) {
      if (context.options.log) context.options.log(peer + " #" + std::to_string(id) + " " + error);
      return;
    }
  } else {
    transport = plain_transport(fd);
  }
  ConnectionServer(*transport, id, peer, context).run();
}

}  // namespace media_server
