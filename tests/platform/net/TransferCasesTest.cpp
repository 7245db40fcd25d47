// One request against the fault server per case: what must be observed.
#include <chrono>
#include <optional>
#include <string>

#include "NetFixture.h"

namespace net_test {
namespace {

using media_server::Fault;
using media_server::FaultKind;

// A Range header names first and last byte, both included, while this holds offset and length:
// "bytes=100-199" is Slice{100, 100}.
struct Slice {
  std::size_t first;
  std::size_t count;
};

// A row with an error is judged by that code alone; its status, body, length and header fields are
// not compared.
struct TransferCase {
  const char* name;
  net::Method method;
  const char* path;
  const char* range;  // Range header, nullptr for none
  Fault fault;        // set for the path before the request
  // Expected:
  std::optional<net::ErrorCode> error;
  int status;                           // when no error
  std::optional<Slice> body;            // of big.bin; nullopt: empty body
  // -1 where the reply names no length. This is not the count of bytes received: Head reports kBig
  // here and still has no body.
  std::int64_t expected_length;         // Content-Length reported
  const char* content_range;            // nullptr: header must be absent
};

Fault none() { return Fault{}; }
Fault kind(FaultKind k) { return media_server::fault_of(k); }
// The row that uses this expects all 100 bytes and no error, so the 200 ms delay the end of the
// transfer without failing it.
Fault lateClose() {
  Fault f = kind(FaultKind::LateClose);
  f.duration = std::chrono::milliseconds(200);
  return f;
}

// 3145728 + 17 = 3145745 bytes, so the last offset is 3145744. The rows below spell these numbers
// out in their range strings, so a new size means changing those by hand, along with the fixture's
// big_.
constexpr std::int64_t kBig = 3 * 1024 * 1024 + 17;
constexpr std::size_t kBigU = static_cast<std::size_t>(kBig);

// An open range from 3145700 leaves 45 bytes, the last ten start at 3145735, and 3145745 is one
// past the end, hence the 416. Odd replies are passed on as they came: the shifted row gets bytes
// 10-19 under a header naming 11-20, and the short one succeeds with 50 of 100 bytes.
// RedirectFollowed expects the Range header to reach the new address too.
const TransferCase kCases[] = {
    {"GetWhole", net::Method::Get, "/big.bin", nullptr, none(), {}, 200, Slice{0, kBigU}, kBig, nullptr},
    {"GetRange", net::Method::Get, "/big.bin", "bytes=100-199", none(), {}, 206, Slice{100, 100}, 100,
     "bytes 100-199/3145745"},
    {"GetOpenRange", net::Method::Get, "/big.bin", "bytes=3145700-", none(), {}, 206, Slice{3145700, 45}, 45,
     "bytes 3145700-3145744/3145745"},
    {"GetSuffixRange", net::Method::Get, "/big.bin", "bytes=-10", none(), {}, 206, Slice{kBigU - 10, 10}, 10,
     "bytes 3145735-3145744/3145745"},
    {"RangePastEndIs416", net::Method::Get, "/big.bin", "bytes=3145745-", none(), {}, 416, std::nullopt, 0,
     "bytes */3145745"},
    {"Head", net::Method::Head, "/big.bin", nullptr, none(), {}, 200, std::nullopt, kBig, nullptr},
    {"HeadWithoutContentLength", net::Method::Head, "/big.bin", nullptr, kind(FaultKind::HeadNoContentLength), {},
     200, std::nullopt, -1, nullptr},
    {"HeadRefused", net::Method::Head, "/big.bin", nullptr, kind(FaultKind::HeadRefused), {}, 405, std::nullopt, 0,
     nullptr},
    {"ServerError", net::Method::Get, "/big.bin", nullptr, media_server::server_error(503, -1), {}, 503,
     std::nullopt, 18, nullptr},
    {"MissingFile", net::Method::Get, "/nope.bin", nullptr, none(), {}, 404, std::nullopt, 14, nullptr},
    {"DotDotRefused", net::Method::Get, "/%2e%2e/secret.txt", nullptr, none(), {}, 403, std::nullopt, 14, nullptr},
    {"SymlinkOutRefused", net::Method::Get, "/escape.txt", nullptr, none(), {}, 403, std::nullopt, 14, nullptr},
    {"RedirectFollowed", net::Method::Get, "/moved.bin", "bytes=0-9", media_server::redirect_to("/big.bin"), {},
     206, Slice{0, 10}, 10, "bytes 0-9/3145745"},
    {"RedirectToFtpRefused", net::Method::Get, "/moved.bin", nullptr,
     media_server::redirect_to("ftp://127.0.0.1/big.bin"), net::ErrorCode::UnsupportedProtocol, 0, std::nullopt, 0,
     nullptr},
    {"IgnoredRangeGivesWholeFile", net::Method::Get, "/big.bin", "bytes=0-9", kind(FaultKind::IgnoreRange), {}, 200,
     Slice{0, kBigU}, kBig, nullptr},
    {"ShiftedContentRangeReported", net::Method::Get, "/big.bin", "bytes=10-19",
     kind(FaultKind::ShiftedContentRange), {}, 206, Slice{10, 10}, 10, "bytes 11-20/3145745"},
    {"MissingContentRange", net::Method::Get, "/big.bin", "bytes=10-19", kind(FaultKind::MissingContentRange), {},
     206, Slice{10, 10}, 10, nullptr},
    {"ShortBodyIsCompleteButShort", net::Method::Get, "/big.bin", "bytes=0-99", kind(FaultKind::ShortBody), {}, 206,
     Slice{0, 50}, 50, "bytes 0-99/3145745"},
    {"DroppedConnectionIsAnError", net::Method::Get, "/big.bin", nullptr, media_server::drop_after(65536),
     net::ErrorCode::ConnectionLost, 0, std::nullopt, 0, nullptr},
    // No length named: the reply ends when the server closes, a while after its last byte.
    {"RangeWithoutLengthEndsAtTheClose", net::Method::Get, "/big.bin", "bytes=0-99", lateClose(), {}, 206,
     Slice{0, 100}, -1, "bytes 0-99/3145745"},
};

// Each row runs once per target, and its expectations are the same for a body kept in memory and
// one written to a file.
struct Target {
  const char* name;
  bool to_file;
};

// GoogleTest finds these overloads through the namespace of the argument, so they must stay in the
// namespace of their types.
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class TransferCaseTest : public NetTest,
                         public ::testing::WithParamInterface<std::tuple<TransferCase, Target>> {};

TEST_P(TransferCaseTest, ReportsWhatTheServerSent) {
  const auto& [c, target] = GetParam();
  // The fault belongs to the path asked first: a redirect row sets it on /moved.bin, and /big.bin
  // answers normally.
  if (c.fault.kind != FaultKind::None) server_->set_fault(c.path, c.fault);
  net::Request request = get(c.path);
  request.method = c.method;
  if (c.range) request.headers.add("Range", c.range);
  std::filesystem::path out = dir_ / "out.bin";
  if (target.to_file) request.file = net::FileTarget{out.string()};

  net::Outcome outcome = run(std::move(request));

  if (c.error) {
    ASSERT_TRUE(outcome.error.has_value()) << "expected " << net::to_string(*c.error);
    EXPECT_EQ(outcome.error->code, *c.error) << outcome.error->message;
    return;
  }
  // What follows << is evaluated only when the assertion fails, so the error is read only if there
  // is one. The check for an absent content-range below relies on the same rule.
  ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
  ASSERT_TRUE(outcome.response.has_value());
  const net::Response& response = *outcome.response;
  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(response.expected_length, c.expected_length);
  auto content_range = response.headers.find("content-range");
  if (c.content_range) {
    ASSERT_TRUE(content_range.has_value());
    EXPECT_EQ(*content_range, c.content_range);
  } else {
    EXPECT_FALSE(content_range.has_value()) << *content_range;
  }

  std::string body = target.to_file ? readFile(out) : outcome.body;
  // A GET row without a Slice, such as the 404, has its body left uncompared; a HEAD must have
  // none.
  if (c.body) {
    EXPECT_EQ(outcome.bytes_received, static_cast<std::int64_t>(c.body->count));
    ASSERT_EQ(body.size(), c.body->count);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the binary contents of both
    // strings on a mismatch. The size was asserted before, so a wrong length is reported with its
    // numbers.
    EXPECT_TRUE(body == big_.substr(c.body->first, c.body->count)) << "body differs from the file's bytes";
  } else if (c.method == net::Method::Head) {
    EXPECT_TRUE(body.empty());
  }
}

// A 206 without Content-Length whose body does not end: the transfer takes
// exactly the span its Content-Range declares and fails, however much the
// server would go on sending.
TEST_F(NetTest, ABodyWithoutEndStopsAtTheLengthItsContentRangeDeclares) {
  server_->set_fault("/big.bin", kind(FaultKind::EndlessBody));
  for (bool toFile : {false, true}) {
    net::Request request = get("/big.bin");
    // Both ends count, so 0-99999 is 100000 bytes, the figure that the message, the byte count and
    // the kept body are checked against.
    request.headers.add("Range", "bytes=0-99999");
    std::filesystem::path out = dir_ / "endless.bin";
    if (toFile) request.file = net::FileTarget{out.string()};
    net::Outcome outcome = run(std::move(request));
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, net::ErrorCode::BadServerResponse) << outcome.error->message;
    EXPECT_NE(outcome.error->message.find("longer than the 100000 bytes"), std::string::npos) << outcome.error->message;
    EXPECT_EQ(outcome.bytes_received, 100000);
    // The failure must not discard what had come: the declared span is still in memory or in the
    // file.
    std::string body = toFile ? readFile(out) : outcome.body;
    EXPECT_TRUE(body == big_.substr(0, 100000)) << "the declared span is what was kept";
  }
}

// Combine pairs each row with both targets, and the two names are joined, as in GetWholeMemory and
// GetWholeFile. GoogleTest wants these unique and without spaces or dashes, so a new row needs its
// own plain name.
INSTANTIATE_TEST_SUITE_P(Cases, TransferCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Target{"Memory", false}, Target{"File", true})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace net_test
