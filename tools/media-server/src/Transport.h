// The byte stream of one connection: the plain socket, or TLS over it.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace media_server {

class Transport {
 public:
  virtual ~Transport() = default;
  // Bytes read, 0 at end of stream, -1 on error or idle time-out.
  virtual ssize_t read(char* buffer, std::size_t size) = 0;
  virtual bool write_all(std::string_view data) = 0;
};

std::unique_ptr<Transport> plain_transport(int fd);

// Runs the TLS handshake on fd; null (with a reason) when it fails.
std::unique_ptr<Transport> tls_transport(SSL_CTX* context, int fd, std::string& error);

// A server context for the PEM certificate chain and key; null with a reason.
struct TlsContextDeleter {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using TlsContext = std::unique_ptr<SSL_CTX, TlsContextDeleter>;
TlsContext make_tls_context(const std::string& certificate, const std::string& key, std::string& error);

}  // namespace media_server
