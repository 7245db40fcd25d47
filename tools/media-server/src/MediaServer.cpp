/*
 * Runs an HTTP or HTTPS server on the loopback address, with one thread accepting and one more for
 * each connection. MediaServer::start checks the options, and Impl::listen opens the socket and
 * starts the accept loop, which hands each accepted descriptor to spawn. Connection threads share
 * the resolver, fault registry, gate, statistics and stop signal by reference, so stop() joins
 * them all before those members go. live_mutex_ guards the list of connections and their
 * descriptors. MediaServer itself only forwards to Impl.
 */
#include "media_server/MediaServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "Connection.h"

namespace media_server {

namespace {

// Bounds how long one send may block, so a peer that stops reading cannot hold its thread for
// ever.
constexpr int kSendTimeoutSeconds = 30;

// OpenSSL writes with plain write(), so a client that leaves mid-handshake
// would raise SIGPIPE; blocked in the server's threads, the write just fails.
void block_sigpipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Splits the duration as the socket option wants it: 1500 ms becomes 1 s and 500000 µs. Zero means
// no timeout at all.
void set_timeout(int fd, int option, std::chrono::milliseconds duration) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(duration.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

std::string peer_name(const sockaddr_in& addr) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
}

}  // namespace

class MediaServer::Impl {
 public:
  Impl(ServerOptions options, PathResolver resolver)
      : options_(std::move(options)), resolver_(std::move(resolver)) {}
  ~Impl() { stop(); }

  // Returns an empty string on success, else the error. A failure part way leaves its descriptors
  // open for stop(), which the destructor runs.
  std::string listen() {
    if (!options_.tls_certificate.empty()) {
      std::string error;
      tls_ = make_tls_context(options_.tls_certificate, options_.tls_key, error);
      if (!tls_) return error;
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return errno_text("socket");
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(options_.port));
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      return errno_text(("bind 127.0.0.1:" + std::to_string(options_.port)).c_str());
    }
    if (::listen(listen_fd_, 128) != 0) return errno_text("listen");
    // With port 0 the system picks a free one, so the real number has to be read back before
    // port() and the Host check can use it.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Must exist before the accept thread starts, since the loop polls it from its first round.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_fd_ < 0) return errno_text("eventfd");
    accept_thread_ = std::thread([this] { accept_loop(); });
    return {};
  }

  void stop() {
    // Runs once however often stop() is called; a caller arriving meanwhile waits until the first
    // has finished.
    std::call_once(stopped_, [this] {
      stop_.raise();
      if (wake_fd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
      }
      // Once the accept thread has ended, no new connection can join live_, so the pass below
      // reaches them all.
      if (accept_thread_.joinable()) accept_thread_.join();
      std::list<Live> ending;
      {
        std::lock_guard lock(live_mutex_);
        for (Live& c : live_) {
          // Wakes a thread blocked on its socket. A closed connection has fd -1 and is skipped, as
          // its old number may already belong to another descriptor.
          if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
        }
        // Splicing moves the list nodes without relocating them, so the references held by the
        // threads stay valid.
        ending.splice(ending.end(), live_);
      }
      // Joined outside the lock, because each thread takes live_mutex_ on its way out and would
      // otherwise deadlock with this one.
      for (Live& c : ending) finish(c);
      if (listen_fd_ >= 0) ::close(listen_fd_);
      if (wake_fd_ >= 0) ::close(wake_fd_);
    });
  }

  int port() const { return port_; }
  bool tls() const { return tls_ != nullptr; }
  FaultRegistry& faults() { return faults_; }
  ReplyGate& gate() { return gate_; }
  ServerStats& stats() { return stats_; }

 private:
  // Kept in a std::list so that its address stays fixed: the connection's thread holds a reference
  // to it until it ends.
  struct Live {
    int fd = -1;
    std::thread thread;
    // Set as the thread's last step, so joining a connection marked done hardly waits.
    std::atomic<bool> done{false};
  };

  void accept_loop() {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    while (!stop_.raised()) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Only stop() writes to the eventfd, so any event on it ends the loop.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Finished threads are joined here, on the next accept, which keeps their number from
      // growing over a long run.
      reap_finished();
      spawn(fd, peer_name(peer));
    }
  }

  void spawn(int fd, std::string peer) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    set_timeout(fd, SO_RCVTIMEO, options_.idle_timeout);
    set_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(kSendTimeoutSeconds));
    // Held until c.thread is assigned. A connection that ends at once must take the same lock
    // before it sets done, so it cannot look finished while its thread handle is still empty.
    std::lock_guard lock(live_mutex_);
    Live& c = live_.emplace_back();
    c.fd = fd;
    std::uint64_t id = stats_.connection_opened();
    c.thread = std::thread([this, &c, id, peer = std::move(peer)] {
      block_sigpipe();
      ServeContext context{resolver_, faults_, stats_, stop_, options_, tls_.get(), gate_, port_};
      serve_connection(c.fd, id, peer, context);
      // Counted closed before the peer can see it, so a reconnect never looks concurrent.
      stats_.connection_closed();
      // Closed now, not at the next accept: a finished connection holds no descriptor.
      {
        std::lock_guard hold(live_mutex_);
        ::shutdown(c.fd, SHUT_RDWR);
        ::close(c.fd);
        // Cleared under the same lock as the close, so stop() sees either an open descriptor or
        // -1.
        c.fd = -1;
      }
      c.done = true;
    });
  }

  void reap_finished() {
    std::list<Live> finished;
    {
      std::lock_guard lock(live_mutex_);
      for (auto it = live_.begin(); it != live_.end();) {
        // Taken before the splice, after which `it` belongs to the other list and its successor
        // would be lost.
        auto next = std::next(it);
        if (it->done) finished.splice(finished.end(), live_, it);
        it = next;
      }
    }
    for (Live& c : finished) finish(c);
  }

  static void finish(Live& c) {
    if (c.thread.joinable()) c.thread.join();
    // The thread leaves -1 after closing its own descriptor, so this does not close it twice.
    if (c.fd >= 0) ::close(c.fd);
  }

  ServerOptions options_;
  TlsContext tls_;
  PathResolver resolver_;
  FaultRegistry faults_;
  ReplyGate gate_;
  ServerStats stats_;
  StopSignal stop_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  int port_ = 0;
  std::thread accept_thread_;
  std::once_flag stopped_;
  std::mutex live_mutex_;
  std::list<Live> live_;
};

StartResult MediaServer::start(ServerOptions options) {
  // Built before options is moved into Impl, while its root can still be read. If listen() fails
  // later, impl is destroyed and cleans up after itself.
  auto resolver = PathResolver::make(options.root);
  if (!resolver) return {nullptr, "not a folder: " + options.root};
  if (options.port < 0 || options.port > 65535) return {nullptr, "port out of range: " + std::to_string(options.port)};
  auto impl = std::make_unique<Impl>(std::move(options), std::move(*resolver));
  if (std::string error = impl->listen(); !error.empty()) return {nullptr, error};
  return {std::unique_ptr<MediaServer>(new MediaServer(std::move(impl))), {}};
}

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaServer::~MediaServer() { stop(); }

int MediaServer::port() const { return impl_->port(); }

// The path is appended as given, without escaping, so it should begin with '/'.
std::string MediaServer::url(std::string_view path) const {
  return std::string(impl_->tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

// Replaces all faults of the path with this one, rather than adding to them.
void MediaServer::set_fault(std::string path, Fault fault) { set_faults(std::move(path), {std::move(fault)}); }
void MediaServer::set_faults(std::string path, std::vector<Fault> faults) {
  impl_->faults().set(std::move(path), std::move(faults));
}
void MediaServer::clear_faults() { impl_->faults().clear(); }
std::size_t MediaServer::held_replies() const { return impl_->gate().arrived(); }
void MediaServer::release_held() { impl_->gate().release(); }

std::vector<RequestRecord> MediaServer::requests() const { return impl_->stats().requests(); }
std::size_t MediaServer::request_count(std::string_view path) const { return impl_->stats().count(path, {}); }
std::size_t MediaServer::request_count(std::string_view path, std::string_view method) const {
  return impl_->stats().count(path, method);
}
std::uint64_t MediaServer::connections_accepted() const { return impl_->stats().accepted(); }
int MediaServer::open_connections() const { return impl_->stats().open(); }
int MediaServer::peak_open_connections() const { return impl_->stats().peak(); }
void MediaServer::reset_counters() { impl_->stats().reset(); }

void MediaServer::stop() { impl_->stop(); }

}  // namespace media_server
