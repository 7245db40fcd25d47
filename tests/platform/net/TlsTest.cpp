// HTTPS: certificates are verified against the configured authority, and
// transfers over TLS share the host's connections as over plain HTTP.
#include "NetFixture.h"
#include "TestCertificates.h"

namespace net_test {
namespace {

using namespace std::chrono_literals;

// Adds an HTTPS server beside the plain one of NetTest. Both serve the same www folder, while the
// certificates and key are written one level above it, outside what is served.
class TlsTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    TlsServer tls = start_tls_server(dir_.path());
    ASSERT_TRUE(tls.error.empty()) << tls.error;
    certs_ = tls.certs;
    tls_server_ = std::move(tls.server);
  }
  void TearDown() override {
    // The session must end before the server it may still be talking to. NetTest::TearDown then
    // resets an empty pointer, which does nothing.
    session_.reset();
    tls_server_.reset();
    NetTest::TearDown();
  }
  // Settings that name the test's own authority, without which its server certificate cannot be
  // verified.
  net::Settings trusting() const {
    net::Settings s;
    s.ca_file = certs_.ca_file;
    return s;
  }

  TestCertificates certs_;
  std::unique_ptr<media_server::MediaServer> tls_server_;
};

// An empty error means that the transfer must succeed.
struct TrustCase {
  const char* name;
  bool use_test_ca;
  const char* host;
  std::optional<net::ErrorCode> error;
};

class TlsTrustTest : public TlsTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TlsTrustTest, AcceptsOnlyAVerifiedServer) {
  const TrustCase& c = GetParam();
  use_settings(c.use_test_ca ? trusting() : net::Settings{});
  net::Request r;
  r.url = std::string("https://") + c.host + ":" + std::to_string(tls_server_->port()) + "/small.bin";
  net::Outcome outcome = run(std::move(r));
  if (c.error) {
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, *c.error) << outcome.error->message;
    // The refusal must come during the handshake: no request may have been sent to a server that
    // was not verified.
    EXPECT_EQ(tls_server_->request_count("/small.bin"), 0u);
  } else {
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
    EXPECT_EQ(outcome.response->status, 200);
    EXPECT_EQ(outcome.body, small_);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trust, TlsTrustTest,
    ::testing::Values(TrustCase{"TestAuthority", true, "127.0.0.1", std::nullopt},
                      TrustCase{"SystemAuthoritiesOnly", false, "127.0.0.1", net::ErrorCode::SecureConnection},
                      TrustCase{"NameNotInCertificate", true, "localhost", net::ErrorCode::SecureConnection}),
    [](const auto& info) { return std::string(info.param.name); });

struct SchemeCase {
  const char* name;
  bool tls;
};

class SharedHostTest : public TlsTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(SharedHostTest, OtherTransfersGoOnWhileOneStalls) {
  // A stalled reply must hold only its own connection, not the host's queue.
  use_settings(trusting());
  // The same body runs against either server; for plain HTTP the authority in the settings plays
  // no part.
  media_server::MediaServer& server = GetParam().tls ? *tls_server_ : *server_;
  server.set_fault("/big.bin", media_server::stall_after(4096, 30s));
  Recorder& stalled = recorder();
  ASSERT_TRUE(session_->start(net::Request{net::Method::Get, server.url("/big.bin"), {}, std::nullopt},
                              stalled.callbacks())
                  .ok());
  // From here on the stalled transfer holds its connection for the rest of the test.
  ASSERT_TRUE(stalled.wait_for_progress());
  for (int i = 0; i < 3; ++i) {
    net::Outcome o = run(net::Request{net::Method::Get, server.url("/small.bin"), {}, std::nullopt});
    ASSERT_FALSE(o.error.has_value()) << o.error->message;
    EXPECT_EQ(o.body, small_);
  }
  {
    // The stalled transfer is still live, so its recorder is read under the lock. Zero completions
    // shows that the small transfers went through during the stall and not after it.
    std::lock_guard lock(stalled.mutex);
    EXPECT_EQ(stalled.completions, 0);
  }
  // One connection is held by the stalled transfer, and one is reused by the three small ones in
  // turn.
  EXPECT_EQ(server.connections_accepted(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SharedHostTest,
                         ::testing::Values(SchemeCase{"Http", false}, SchemeCase{"Https", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace net_test
