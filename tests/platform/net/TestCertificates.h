// A throw-away certificate authority and a server certificate it signed,
// written as PEM files, for HTTPS tests against 127.0.0.1.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "media_server/MediaServer.h"

namespace net_test {

struct TestCertificates {
  std::string ca_file;      // the authority's certificate
  std::string certificate;  // the server's, for IP 127.0.0.1 only
  std::string key;          // the server's private key
  std::string error;        // non-empty when they could not be made
};

TestCertificates make_test_certificates(const std::filesystem::path& dir);

// A media server over TLS on dir/www, with certificates made in dir.
struct TlsServer {
  TestCertificates certs;
  std::unique_ptr<media_server::MediaServer> server;
  std::string error;  // non-empty when it could not start
};

TlsServer start_tls_server(const std::filesystem::path& dir);

}  // namespace net_test
