/*
 * Gives plain and TLS connections the same blocking read and write-everything interface, and
 * builds the server-side TLS context. The context is made once by make_tls_context; tls_transport
 * then runs a handshake on a socket and returns a transport only if it succeeded. Neither
 * transport closes the descriptor, which stays with the caller.
 */
#include "Transport.h"

#include <openssl/err.h>
#include <sys/socket.h>

#include <cerrno>

namespace media_server {

namespace {

class PlainTransport : public Transport {
 public:
  explicit PlainTransport(int fd) : fd_(fd) {}

  ssize_t read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, size, 0);
      // A signal can interrupt the call before any data arrives; that is neither an error nor the
      // end of the stream, so it is tried again.
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  bool write_all(std::string_view data) override {
    while (!data.empty()) {
      // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE, which by default
      // would end the process. send may also take only part of the data, hence the loop.
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
};

struct SslDeleter {
  void operator()(SSL* s) const { SSL_free(s); }
};

class TlsTransport : public Transport {
 public:
  explicit TlsTransport(SSL* ssl) : ssl_(ssl) {}

  ssize_t read(char* buffer, std::size_t size) override {
    std::size_t got = 0;
    if (SSL_read_ex(ssl_.get(), buffer, size, &got) == 1) return static_cast<ssize_t>(got);
    // Only a proper TLS close alert counts as end of stream. A socket that closes without one
    // gives -1, so a cut connection can be told from a finished one.
    return SSL_get_error(ssl_.get(), 0) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }

  bool write_all(std::string_view data) override {
    while (!data.empty()) {
      std::size_t put = 0;
      if (SSL_write_ex(ssl_.get(), data.data(), data.size(), &put) != 1) return false;
      data.remove_prefix(put);
    }
    return true;
  }

 private:
  std::unique_ptr<SSL, SslDeleter> ssl_;
};

std::string openssl_reason(const char* what) {
  // Takes the oldest queued error, then clears the rest so that they are not blamed on a later
  // OpenSSL call in this thread. With an empty queue the text is just what.
  unsigned long code = ERR_get_error();
  char text[256] = {};
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return std::string(what) + (code ? std::string(": ") + text : std::string());
}

// Only HTTP/1.1 is spoken here, so say so in ALPN.
int select_http1(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in, unsigned int inlen,
                 void*) {
  // ALPN lists are length-prefixed: 8 is the byte count of "http/1.1". The array is static because
  // the selected pointer may refer to it after this function returns.
  static const unsigned char http1[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  unsigned char* selected = nullptr;
  if (SSL_select_next_proto(&selected, outlen, http1, sizeof http1, in, inlen) != OPENSSL_NPN_NEGOTIATED) {
    // With no protocol in common the handshake goes on without ALPN instead of failing.
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = selected;
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

std::unique_ptr<Transport> plain_transport(int fd) { return std::make_unique<PlainTransport>(fd); }

std::unique_ptr<Transport> tls_transport(SSL_CTX* context, int fd, std::string& error) {
  SSL* ssl = SSL_new(context);
  if (!ssl) {
    error = openssl_reason("SSL_new");
    return nullptr;
  }
  // Ownership passes on before the handshake, so each failure return below frees the SSL object.
  auto transport = std::make_unique<TlsTransport>(ssl);
  if (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1) {
    error = openssl_reason("TLS handshake");
    return nullptr;
  }
  return transport;
}

TlsContext make_tls_context(const std::string& certificate, const std::string& key, std::string& error) {
  TlsContext context(SSL_CTX_new(TLS_server_method()));
  if (!context) {
    error = openssl_reason("SSL_CTX_new");
    return nullptr;
  }
  if (SSL_CTX_use_certificate_chain_file(context.get(), certificate.c_str()) != 1) {
    error = openssl_reason(("certificate " + certificate).c_str());
    return nullptr;
  }
  // The key check compares against the certificate loaded above, so that order matters; a key from
  // another pair is reported here and not at the first handshake.
  if (SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    error = openssl_reason(("key " + key).c_str());
    return nullptr;
  }
  SSL_CTX_set_alpn_select_cb(context.get(), select_http1, nullptr);
  return context;
}

}  // namespace media_server
