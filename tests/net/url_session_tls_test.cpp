// HTTPS through the session classes: the configuration's CA file decides trust.
#include <gtest/gtest.h>

#include "net/NSURLError.h"
#include "net/NSURLSessionConfiguration.h"
#include "test_certificates.h"
#include "url_session_fixture.h"

namespace net_test {
namespace {

// Adds an HTTPS server with a certificate made for the test to the base fixture's folder, delegate
// and sessions.
class UrlSessionTlsTest : public UrlSessionTest {
 protected:
  void SetUp() override {
    // Goes first because the certificates and the served folder lie under the base fixture's dir_.
    UrlSessionTest::SetUp();
    certs_ = make_test_certificates(dir_);
    ASSERT_TRUE(certs_.error.empty()) << certs_.error;
    media_server::ServerOptions options;
    options.root = (dir_ / "www").string();
    options.tls_certificate = certs_.certificate;
    options.tls_key = certs_.key;
    auto started = media_server::MediaServer::start(options);
    ASSERT_TRUE(started.server) << started.error;
    tls_ = std::move(started.server);
  }
  void TearDown() override {
    // The CA file is set for the whole process and would otherwise carry over into later tests.
    NSURLSessionConfiguration::setDefaultTrustedCAFile("");
    UrlSessionTest::TearDown();
    tls_.reset();
  }
  TestCertificates certs_;
  std::unique_ptr<media_server::MediaServer> tls_;
};

// Downloads the same file twice from the same server; only the CA file changes in between, so it
// alone explains the different results.
TEST_F(UrlSessionTlsTest, TrustsTheProcessWideCAFileAndNothingElse) {
  auto untrusting = session();
  untrusting->downloadTaskWithRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(tls_->url("/small.bin"))))
      ->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  EXPECT_EQ(delegate_->eventsOf("completed")[0].errorCode, NSURLErrorServerCertificateUntrusted);

  NSURLSessionConfiguration::setDefaultTrustedCAFile(certs_.ca_file);
  auto trusting = session();
  trusting->downloadTaskWithRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(tls_->url("/small.bin"))))
      ->resume();
  // Both sessions report to one delegate and its events add up, so the second result is the one at
  // index 1.
  ASSERT_TRUE(runUntil([&] { return delegate_->eventsOf("completed").size() == 2; }));
  EXPECT_EQ(delegate_->eventsOf("completed")[1].errorCode, 0);
  // Exactly one, because the refused download must not deliver a file.
  ASSERT_EQ(delegate_->eventsOf("finished").size(), 1u);
  EXPECT_EQ(delegate_->eventsOf("finished")[0].fileBytes, small_);
}

}  // namespace
}  // namespace net_test
