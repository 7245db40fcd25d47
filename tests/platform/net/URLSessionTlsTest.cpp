// HTTPS through the session classes: the configuration's CA file decides trust.
#include <gtest/gtest.h>

#include "net/NSURLError.h"
#include "net/NSURLSessionConfiguration.h"
#include "TestCertificates.h"
#include "URLSessionFixture.h"

namespace net_test {
namespace {

// Adds a TLS server next to the plain one from the base fixture; both sessions in the test report
// to the base's delegate_.
class UrlSessionTlsTest : public UrlSessionTest {
 protected:
  void SetUp() override {
    // The base must be set up first, because the TLS server is started with the path of its dir_.
    UrlSessionTest::SetUp();
    TlsServer tls = start_tls_server(dir_.path());
    ASSERT_TRUE(tls.error.empty()) << tls.error;
    certs_ = tls.certs;
    tls_ = std::move(tls.server);
  }
  void TearDown() override {
    // The CA file is a process-wide default, so it is cleared here to keep it from reaching later
    // tests.
    NSURLSessionConfiguration::setDefaultTrustedCAFile("");
    UrlSessionTest::TearDown();
    tls_.reset();
  }
  TestCertificates certs_;
  std::unique_ptr<media_server::MediaServer> tls_;
};

TEST_F(UrlSessionTlsTest, TrustsTheProcessWideCAFileAndNothingElse) {
  auto untrusting = session();
  untrusting->downloadTaskWithRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(tls_->url("/small.bin"))))
      ->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  EXPECT_EQ(delegate_->eventsOf("completed")[0].errorCode, NSURLErrorServerCertificateUntrusted);

  NSURLSessionConfiguration::setDefaultTrustedCAFile(certs_.ca_file);
  // A new session is made after the default has changed, so the test says nothing about sessions
  // that already exist.
  auto trusting = session();
  trusting->downloadTaskWithRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(tls_->url("/small.bin"))))
      ->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->eventsOf("completed").size() == 2; }));
  EXPECT_EQ(delegate_->eventsOf("completed")[1].errorCode, 0);
  // A single finished event for two completions shows that the refused connection handed over no
  // file.
  ASSERT_EQ(delegate_->eventsOf("finished").size(), 1u);
  EXPECT_EQ(delegate_->eventsOf("finished")[0].fileBytes, small_);
}

}  // namespace
}  // namespace net_test
