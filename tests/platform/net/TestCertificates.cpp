/*
 * Makes a certificate authority and a server certificate signed by it with OpenSSL, writes them as
 * PEM files, and starts a media server that uses them. The authority has to be made first, because
 * its name and key go into signing the server's certificate. Its own key stays in memory and is
 * not written out. A failure at any step travels back as text in an error field, which
 * start_tls_server passes on to its caller.
 */
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace net_test {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Tells OpenSSL which certificates play issuer and subject, for extensions whose value depends
  // on them.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  // X509_add_ext stores a copy, so ext is freed here whether adding worked or not. The -1 appends
  // it.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// issuer/issuer_key null: self-signed.
Cert make_cert(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
  Cert cert(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until a day from now, so a small clock difference does not make it not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  // Points into the certificate, so the entry added next changes the certificate itself, and name
  // must not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  X509* signer = issuer ? issuer : cert.get();
  // For a self-signed certificate the signer is the certificate itself, so its subject must be
  // filled in before it is copied as issuer.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = ca ? add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                     add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
               : add_extension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                     add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1") &&
                     add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  // Signing comes last because the signature covers everything set above. A null result leaves
  // cert to free itself.
  if (!ok || X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

bool write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  // Writes the certificate if one is given and otherwise the key, without a passphrase, so the
  // server can load it unattended.
  bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose is called first, so the file is closed even after a failed write, and an error in
  // flushing counts as a failure too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& dir) {
  TestCertificates out;
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) return {{}, {}, {}, "cannot make keys"};
  Cert ca = make_cert(ca_key.get(), "net test CA", 1, nullptr, nullptr, true);
  if (!ca) return {{}, {}, {}, "cannot make the CA certificate"};
  Cert server = make_cert(server_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get(), false);
  if (!server) return {{}, {}, {}, "cannot make the server certificate"};
  out.ca_file = (dir / "ca.pem").string();
  out.certificate = (dir / "server.pem").string();
  out.key = (dir / "server.key").string();
  if (!write_pem(out.ca_file, ca.get(), nullptr) || !write_pem(out.certificate, server.get(), nullptr) ||
      !write_pem(out.key, nullptr, server_key.get())) {
    return {{}, {}, {}, "cannot write the PEM files"};
  }
  return out;
}

TlsServer start_tls_server(const std::filesystem::path& dir) {
  TlsServer tls;
  tls.certs = make_test_certificates(dir);
  if (!tls.certs.error.empty()) {
    tls.error = tls.certs.error;
    return tls;
  }
  media_server::ServerOptions options;
  // The www folder must already exist under dir; only the certificates are made here.
  options.root = (dir / "www").string();
  options.tls_certificate = tls.certs.certificate;
  options.tls_key = tls.certs.key;
  auto started = media_server::MediaServer::start(options);
  tls.server = std::move(started.server);
  // A missing server is the sign of failure; moving it out of started leaves the error text in
  // place.
  if (!tls.server) tls.error = started.error;
  return tls;
}

}  // namespace net_test
