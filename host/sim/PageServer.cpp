#include "sim/PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host::sim {
namespace {

// A connection's socket with the page's bounds: reads and writes wait at
// most their timeouts, and a request reads at most its budget.
class BoundedStream : public httplib::Stream {
 public:
  BoundedStream(int sock, time_t readSeconds, time_t writeSeconds)
      : sock_(sock), readMs_(static_cast<int>(readSeconds * 1000)), writeMs_(static_cast<int>(writeSeconds * 1000)) {}

  void startRequest() { budget_ = PageServer::kRequestBytes; }
  // Whether the request went past its budget: what follows it is no request.
  bool overran() const { return budget_ == 0; }
  bool waitReadable(int ms) const { return held_ < got_ || ready(POLLIN, ms); }

  bool is_readable() const override { return waitReadable(readMs_); }
  bool is_writable() const override { return ready(POLLOUT, writeMs_) && peerStillThere(); }

  ssize_t read(char* ptr, size_t size) override {
    if (budget_ == 0) return -1;  // the request is larger than a page's request can be
    if (held_ == got_) {
      if (!ready(POLLIN, readMs_)) return -1;
      ssize_t n;
      do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      held_ = 0;
      got_ = static_cast<size_t>(n);
    }
    const size_t n = std::min({size, got_ - held_, budget_});
    std::memcpy(ptr, buffer_ + held_, n);
    held_ += n;
    budget_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!ready(POLLOUT, writeMs_)) return -1;
    ssize_t n;
    do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  bool ready(short events, int ms) const {
    pollfd p{sock_, events, 0};
    int n;
    do n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (events | POLLHUP)) != 0;
  }

  // A peer that has gone shows as readable with nothing to read.
  bool peerStillThere() const {
    if (!ready(POLLIN, 0)) return true;
    char byte;
    return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  template <class Get>
  void address(Get get, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = 0;
    if (get(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) ip = text;
    port = ntohs(in->sin_port);
  }

  int sock_;
  int readMs_, writeMs_;
  size_t budget_ = 0;
  char buffer_[4096];
  size_t held_ = 0, got_ = 0;  // buffer_[held_, got_) is read and not yet handed out
};

// The port is shared with nobody: only SO_REUSEADDR, so that a page ended a
// moment ago does not hold its port in TIME_WAIT.
void pageSocketOptions(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Why 127.0.0.1:port cannot be bound, as the kernel says it.
int bindError(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return errno;
  pageSocketOptions(probe);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int bound = ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int error = bound == 0 ? 0 : errno;
  ::close(probe);
  return error;
}

// Whether the connection's next request begins within `idleSeconds`; waited
// for in slices, so that a server stopping does not wait for its idle connections.
template <class Running>
bool nextRequestBegins(const BoundedStream& stream, time_t idleSeconds, const Running& running) {
  for (time_t slice = 0; slice < idleSeconds * 10 && running(); ++slice)
    if (stream.waitReadable(100)) return true;
  return false;
}

}  // namespace

PageServer::PageServer(size_t threads) {
  new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  set_socket_options(pageSocketOptions);
  set_address_family(AF_INET);
  set_keep_alive_timeout(kIdleSeconds);
  set_keep_alive_max_count(1000);
  set_read_timeout(5);
  set_write_timeout(5);
  set_payload_max_length(kBodyBytes);
  // The library's own refusals come without a word; these say why.
  set_error_handler(HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return HandlerResponse::Unhandled;
    const std::string why = res.status == 400   ? "a request the device page cannot read, or one larger than " +
                                                      std::to_string(kRequestBytes / 1024) + " KiB"
                            : res.status == 413 ? "a body larger than " + std::to_string(kBodyBytes / 1024) + " KiB"
                            : res.status == 404 ? "the device page has nothing at " + req.path
                                                : "the device page cannot answer this request";
    res.set_content(why + "\n", "text/plain; charset=utf-8");
    return HandlerResponse::Handled;
  }));
}

fdn::Result<int> PageServer::listenOn(int port) {
  const std::string at = "127.0.0.1:" + std::to_string(port);
  if (port < 0 || port > 65535) return fdn::makeError("--serve: " + std::to_string(port) + " is not a port");
  const int bound = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound > 0) return bound;
  const int error = port == 0 ? 0 : bindError(port);
  if (error == EADDRINUSE) return fdn::makeError("--serve: " + at + " is in use");
  return fdn::makeError("--serve: cannot listen on " + at + (error ? std::string(": ") + std::strerror(error) : ""));
}

bool PageServer::process_and_close_socket(socket_t sock) {
  BoundedStream stream(sock, read_timeout_sec_, write_timeout_sec_);
  for (size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
    // The first request is waited for as long as any read; a later one as
    // long as an idle connection is kept.
    if (left != keep_alive_max_count_ && !nextRequestBegins(stream, keep_alive_timeout_sec_, [this] { return is_running(); })) break;
    stream.startRequest();
    bool closed = false;
    if (!process_request(stream, left == 1, closed, [](httplib::Request&) {}) || closed || stream.overran()) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace host::sim
