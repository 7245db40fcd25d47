// The fault server's own rules: which bytes a Range asks for, how faults are
// read from a query, faults that change over a run of requests, and what its
// request log shows.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media_server/ByteRange.h"
#include "media_server/Fault.h"
#include "NetFixture.h"
#include "RawConnection.h"

namespace {

using media_server::ByteRange;
using media_server::RangeStatus;

// Tests a fault-injecting media server from its parsers up to its sockets. The first tests call
// the range and fault-query parsers directly, with no server running. The NetTest ones plant
// faults on the fixture's server, through its methods or in the URL, and judge it by the statuses
// a client gets and the requests it counted. Faults are used up by requests, so in those tests the
// order of requests is part of the expectation. The last test writes its requests by hand over a
// raw connection, to control the Host header.
struct RangeCase {
  const char* header;  // nullptr: no header
  std::int64_t size;
  RangeStatus status;
  std::int64_t first;
  std::int64_t last;
};

// Both ends are inclusive, so a file of 100 bytes ends at 99. "bytes=-10" asks for the last ten:
// 100 - 10 = 90, up to 99. "bytes=-500" asks for more than there is and starts at 0.
TEST(ByteRange, ReadsOneRangeAgainstTheFileSize) {
  // Unsatisfiable is for a well-formed range that holds no byte of the file, such as one starting
  // at 100 of 100. Ignored is for what is not read as one range: ends in reverse, a list, another
  // unit, or a number too large for 64 bits.
  const RangeCase cases[] = {
      {nullptr, 100, RangeStatus::Absent, 0, 0},
      {"bytes=0-9", 100, RangeStatus::Satisfiable, 0, 9},
      {"bytes=0-0", 1, RangeStatus::Satisfiable, 0, 0},
      {"bytes=90-", 100, RangeStatus::Satisfiable, 90, 99},
      {"bytes=90-500", 100, RangeStatus::Satisfiable, 90, 99},  // clamped to the file
      {"bytes=-10", 100, RangeStatus::Satisfiable, 90, 99},
      {"bytes=-500", 100, RangeStatus::Satisfiable, 0, 99},
      {" bytes=5-6 ", 100, RangeStatus::Satisfiable, 5, 6},
      {"bytes=100-", 100, RangeStatus::Unsatisfiable, 0, 0},
      {"bytes=100-200", 100, RangeStatus::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, RangeStatus::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeStatus::Unsatisfiable, 0, 0},
      {"bytes=9-5", 100, RangeStatus::Ignored, 0, 0},
      {"bytes=0-1,5-6", 100, RangeStatus::Ignored, 0, 0},
      {"bytes=a-b", 100, RangeStatus::Ignored, 0, 0},
      {"bytes=5", 100, RangeStatus::Ignored, 0, 0},
      {"items=0-1", 100, RangeStatus::Ignored, 0, 0},
      {"bytes=-", 100, RangeStatus::Ignored, 0, 0},
      {"bytes=99999999999999999999-", 100, RangeStatus::Ignored, 0, 0},
  };
  for (const RangeCase& c : cases) {
    // A missing header must become nullopt, since a string_view may not be built from a null
    // pointer.
    auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
    media_server::RangeRequest r = media_server::parse_range(header, c.size);
    SCOPED_TRACE(c.header ? c.header : "(none)");
    EXPECT_EQ(r.status, c.status);
    // The zeros in the other rows only fill the fields; first and last mean something for a
    // satisfiable range alone.
    if (c.status == RangeStatus::Satisfiable) {
      EXPECT_EQ(r.range.first, c.first);
      EXPECT_EQ(r.range.last, c.last);
    }
  }
}

TEST(FaultQuery, ReadsKindAndParameters) {
  using media_server::FaultKind;
  // The unrelated x=1 in front must be passed over, because a fault shares the query with the
  // parameters of the URL proper.
  auto drop = media_server::parse_fault_query("x=1&fault=drop&bytes=4096");
  ASSERT_TRUE(drop.fault) << drop.error;
  EXPECT_EQ(drop.fault->kind, FaultKind::DropConnection);
  EXPECT_EQ(drop.fault->bytes, 4096);

  auto status = media_server::parse_fault_query("fault=status&code=502&times=2&only=GET");
  ASSERT_TRUE(status.fault) << status.error;
  EXPECT_EQ(status.fault->status, 502);
  EXPECT_EQ(status.fault->times, 2);
  EXPECT_EQ(status.fault->scope, media_server::FaultScope::Get);

  // The target is percent-encoded to fit in a query value: %3A becomes a colon and %2F a slash.
  auto redirect = media_server::parse_fault_query("fault=redirect&to=ftp%3A%2F%2F127.0.0.1%2Fa");
  ASSERT_TRUE(redirect.fault) << redirect.error;
  EXPECT_EQ(redirect.fault->location, "ftp://127.0.0.1/a");

  // This is the largest value a signed 64-bit integer holds, so it must be read without overflow.
  auto claim = media_server::parse_fault_query("fault=claim&bytes=9223372036854775807");
  ASSERT_TRUE(claim.fault) << claim.error;
  EXPECT_EQ(claim.fault->kind, FaultKind::ClaimedLength);
  EXPECT_EQ(claim.fault->bytes, 9223372036854775807);

  auto stall = media_server::parse_fault_query("fault=stall&ms=250");
  ASSERT_TRUE(stall.fault) << stall.error;
  EXPECT_EQ(stall.fault->duration, std::chrono::milliseconds(250));
}

TEST(FaultQuery, RefusesWhatItCannotRead) {
  // In turn: an unknown kind, a negative count, a number with a letter after it, a status code
  // under 100, a redirect without its target, and a method that `only` does not take.
  for (const char* query : {"fault=melt", "fault=drop&bytes=-3", "fault=drop&bytes=1k", "fault=status&code=99",
                            "fault=redirect", "fault=status&only=POST"}) {
    auto parsed = media_server::parse_fault_query(query);
    EXPECT_FALSE(parsed.fault) << query;
    EXPECT_FALSE(parsed.error.empty()) << query;
  }
  // A query without a fault is neither a fault nor an error, so a caller has to look at both
  // fields to tell the three outcomes apart.
  auto none = media_server::parse_fault_query("a=1&b=2");
  EXPECT_FALSE(none.fault);
  EXPECT_TRUE(none.error.empty());
}

}  // namespace

namespace net_test {
namespace {

TEST_F(NetTest, ServerErrorStrikesTheGivenNumberOfTimesThenServes) {
  server_->set_fault("/small.bin", media_server::server_error(503, 2));
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) {
    net::Outcome o = run(get("/small.bin"));
    // The response is optional; stopping here keeps the next line from reading an empty one.
    ASSERT_TRUE(o.response.has_value());
    statuses.push_back(o.response->status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{503, 503, 200, 200}));
}

// Faults in turn: each takes its requests, then hands on to the next; the
// last one used up, the path is served as it is.
TEST_F(NetTest, FaultsInTurnEachStrikeTheirTimes) {
  // One request uses up the first fault and two more the second, 1 + 2 = 3, so the fourth gets the
  // file.
  server_->set_faults("/small.bin", {media_server::server_error(503, 1), media_server::server_error(500, 2)});
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) {
    net::Outcome o = run(get("/small.bin"));
    ASSERT_TRUE(o.response.has_value());
    statuses.push_back(o.response->status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{503, 500, 500, 200}));
}

TEST_F(NetTest, QueryFaultAppliesToItsOwnTarget) {
  net::Outcome faulty = run(get("/small.bin?fault=status&code=500&times=1"));
  // The same target again: its one strike was spent by the request before, so the count must
  // outlast a request. Were it started anew from each query, this would be another 500.
  net::Outcome again = run(get("/small.bin?fault=status&code=500&times=1"));
  net::Outcome plain = run(get("/small.bin"));
  EXPECT_EQ(faulty.response->status, 500);
  EXPECT_EQ(again.response->status, 200);
  EXPECT_EQ(plain.response->status, 200);
  EXPECT_EQ(plain.body, small_);
  // Requests are counted by path without the query, so all three fall under one name.
  EXPECT_EQ(server_->request_count("/small.bin"), 3u);
}

TEST_F(NetTest, BadQueryFaultIsAnsweredWithItsReason) {
  net::Outcome o = run(get("/small.bin?fault=melt"));
  ASSERT_TRUE(o.response.has_value());
  // A fault that cannot be read is refused aloud; were the file served instead, a mistyped fault
  // would look like a test that passed.
  EXPECT_EQ(o.response->status, 400);
  EXPECT_NE(o.body.find("melt"), std::string::npos) << o.body;
}

TEST_F(NetTest, ServerCountsRequestsByPathMethodAndRange) {
  net::Request head = get("/big.bin");
  head.method = net::Method::Head;
  run(std::move(head));
  for (const char* range : {"bytes=0-9", "bytes=10-19"}) {
    net::Request r = get("/big.bin");
    r.headers.add("Range", range);
    run(std::move(r));
  }
  // Without a method the count takes in all of them: one HEAD and two GETs.
  EXPECT_EQ(server_->request_count("/big.bin"), 3u);
  EXPECT_EQ(server_->request_count("/big.bin", "HEAD"), 1u);
  EXPECT_EQ(server_->request_count("/big.bin", "GET"), 2u);
  std::vector<std::string> ranges;
  for (const auto& r : server_->requests()) ranges.push_back(r.range);
  // The log keeps the header's text as it was sent, in order of arrival, and an empty string for
  // the HEAD that had none.
  EXPECT_EQ(ranges, (std::vector<std::string>{"", "bytes=0-9", "bytes=10-19"}));
}

TEST_F(NetTest, TheRequestLogNamesTheQuerysParametersButNotTheirValues) {
  // These three are declared before the server because its log callback refers to them: locals are
  // destroyed in reverse order, so they outlive it.
  std::mutex lock;
  std::condition_variable logged;
  std::vector<std::string> lines;
  media_server::ServerOptions options;
  options.root = (dir_ / "www").string();
  options.log = [&](const std::string& line) {
    std::lock_guard hold(lock);
    lines.push_back(line);
    logged.notify_all();
  };
  // A second server on the fixture's folder, because the log callback is handed over in the
  // options at the start.
  auto started = media_server::MediaServer::start(std::move(options));
  ASSERT_TRUE(started.server) << started.error;
  net::Request request;
  request.url = started.server->url("/small.bin?sig=TOPSECRET&fault=status&code=503&times=1");
  net::Outcome o = run(std::move(request));
  ASSERT_TRUE(o.response.has_value());
  EXPECT_EQ(o.response->status, 503) << "the fault of the query was not read";
  std::unique_lock hold(lock);
  // The response can reach the client before its line is logged, hence the wait. The predicate
  // also covers a line that came before the wait began, and the time limit turns a missing line
  // into a failure instead of a hang.
  ASSERT_TRUE(logged.wait_for(hold, std::chrono::seconds(30), [&] { return !lines.empty(); }));
  // Parameter names stay, in their order, while each value goes along with its equals sign.
  EXPECT_NE(lines[0].find("\"GET /small.bin?sig&fault&code&times\""), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("TOPSECRET"), std::string::npos) << lines[0];
}

// A page of another site whose name the attacker points at 127.0.0.1 (DNS
// rebinding) reaches the server with its own name in the Host: it must not
// read the folder. The server's own names, in any case, are answered.
TEST_F(NetTest, OnlyRequestsForTheServersOwnNameAreAnswered) {
  const std::string port = std::to_string(server_->port());
  struct HostCase {
    const char* what;
    std::string head;  // the request's version and header lines
    const char* status;
  };
  // "Another port" puts a 1 before the real digits, so 8080 would become 18080: a match on the end
  // of the port is not enough. A missing Host in HTTP/1.1 is a malformed request and gets 400,
  // whereas a wrong one gets 403.
  const HostCase cases[] = {
      {"its address", "HTTP/1.1\r\nHost: 127.0.0.1:" + port, "HTTP/1.1 200 "},
      {"localhost", "HTTP/1.1\r\nHost: localhost:" + port, "HTTP/1.1 200 "},
      {"a name in capitals", "HTTP/1.1\r\nHost: LocalHost:" + port, "HTTP/1.1 200 "},
      {"an HTTP/1.0 request, which may name none", "HTTP/1.0", "HTTP/1.1 200 "},
      {"a rebound name", "HTTP/1.1\r\nHost: evil.example:" + port, "HTTP/1.1 403 "},
      {"a name that starts as its address", "HTTP/1.1\r\nHost: 127.0.0.1.evil.example:" + port, "HTTP/1.1 403 "},
      {"another port", "HTTP/1.1\r\nHost: 127.0.0.1:1" + port, "HTTP/1.1 403 "},
      {"no port", "HTTP/1.1\r\nHost: 127.0.0.1", "HTTP/1.1 403 "},
      {"no Host in HTTP/1.1", "HTTP/1.1", "HTTP/1.1 400 "},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The request is written by hand because an HTTP client fills in the Host header by itself.
    test_ports::RawConnection raw(server_->port());
    ASSERT_TRUE(raw.connected());
    // `head` carries the version and, where there is one, the Host line. Connection: close has the
    // server end the connection after its reply, which gives receiveAll an end to read to.
    ASSERT_TRUE(raw.send("GET /small.bin " + c.head + "\r\nConnection: close\r\n\r\n"));
    const std::string reply = raw.receiveAll();
    EXPECT_EQ(reply.rfind(c.status, 0), 0u) << reply;
    const bool answered = std::string_view(c.status).find(" 200 ") != std::string_view::npos;
    // The comparison works both ways: a 200 must carry the file's bytes, and a refusal must not.
    EXPECT_EQ(reply.find(small_) != std::string::npos, answered) << "the file's bytes went to a refused request";
  }
}

}  // namespace
}  // namespace net_test
