// What each reply proves: write it, ask again, fetch the file whole, or stop
// the download; and the validators a range asks If-Range with.
#include <gtest/gtest.h>

#include <ctime>

#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderManager/ReplyJudgement.h"
#include "foundation/NSError.h"
#include "net/NSURLError.h"

namespace {

using qd::Verdict;

// The tag is given as a header carries it, quotes and any W/ prefix included, since the prefix is
// what tells a weak tag from a strong one. A case that needs its date to count as strong goes
// through strongDate instead.
qd::FileIdentity version(std::string etag, std::string lastModified = "") {
  qd::FileIdentity v;
  v.etag = std::move(etag);
  v.lastModified = std::move(lastModified);
  return v;
}

// A Last-Modified that a reply's Date showed to be at least a second old.
qd::FileIdentity strongDate(std::string lastModified) {
  qd::FileIdentity v = version("", std::move(lastModified));
  v.lastModifiedStrong = true;
  return v;
}

// Each row fills both code and pause, but the verdict decides which of them is compared: code for
// Halt, pause for Retry, neither for Accept or WholeFile.
struct ReplyCase {
  const char* name;
  qd::FileIdentity probe;
  qd::RangeReply reply;
  Verdict verdict;
  qd::DownloadErrorCode code;  // checked for Halt
  double pause;                // checked for Retry
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class RangeReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Every row is judged as the answer to bytes 0-99 of a 1000-byte file, so a fitting piece is a 206
// naming "bytes 0-99/1000" with 100 body bytes. A row departs from that in what its name says.
TEST_P(RangeReplyTest, TellsWhatTheReplyProves) {
  // A copy, because GetParam gives a const reference and the total has to be written into the
  // probe. Set here, it also holds for rows whose probe is empty: AnotherTotal has no validator
  // and halts only because 2000 is not 1000.
  ReplyCase c = GetParam();
  c.probe.total = 1000;
  auto j = qd::judgeRangeReply({0, 99}, c.probe, c.reply);
  EXPECT_EQ(static_cast<int>(j.verdict), static_cast<int>(c.verdict)) << j.reason;
  // Checks both ways: an accepted reply carries no reason, and each other verdict, WholeFile
  // included, must explain itself.
  EXPECT_EQ(j.reason.empty(), c.verdict == Verdict::Accept) << j.reason;
  if (c.verdict == Verdict::Halt) {
    EXPECT_EQ(j.code, c.code) << j.reason;
  }
  if (c.verdict == Verdict::Retry) {
    // Exact comparison of doubles works here because the expected pauses are whole numbers (0, 3
    // and 7).
    EXPECT_EQ(j.pause, c.pause) << j.reason;
  }
  // A changed file must also be recognisable from the text, so the reason has to contain the
  // shared wording and not just come with the right code.
  if (c.code == qd::kDownloadErrorFileChanged) {
    EXPECT_NE(j.reason.find(qd::kFileChangedText), std::string::npos) << j.reason;
  }
}

// A strong tag: the quotes are part of the value.
const qd::FileIdentity kA = version("\"a\"");
// Fills the code column of rows that do not halt. It is a real error code, but no check compares
// it there.
const auto kNone = qd::kDownloadErrorRangeFailed;

// A reply is written as status, Content-Range, body length, the validators it carries and
// Retry-After, with nullopt or {} where the server sent nothing. A mismatch that points to another
// version (validator, total, or a 416 with a smaller total) halts, while one that may be a passing
// upset (wrong range, short body, no Content-Range) is retried. A 200 without validators may still
// lead to the whole file, whereas a 206 without the probe's strong one may not be joined to other
// pieces.
INSTANTIATE_TEST_SUITE_P(
    Replies, RangeReplyTest,
    ::testing::Values(
        ReplyCase{"TheRangeOfTheSameVersion", kA, {206, "bytes 0-99/1000", 100, kA, {}}, Verdict::Accept, kNone, 0},
        ReplyCase{"AnUnknownTotal", kA, {206, "bytes 0-99/*", 100, kA, {}}, Verdict::Accept, kNone, 0},
        ReplyCase{"NoValidatorToCompare", {}, {206, "bytes 0-99/1000", 100, kA, {}}, Verdict::Accept, kNone, 0},
        ReplyCase{"AWeakTagOfTheSameVersion", version("W/\"a\""), {206, "bytes 0-99/1000", 100, kA, {}},
                  Verdict::Accept, kNone, 0},
        ReplyCase{"AnotherETag", kA, {206, "bytes 0-99/1000", 100, version("\"b\""), {}}, Verdict::Halt,
                  qd::kDownloadErrorFileChanged, 0},
        ReplyCase{"AnotherLastModified", version("", "Mon, 01 Jan 2024 00:00:00 GMT"),
                  {206, "bytes 0-99/1000", 100, version("", "Tue, 02 Jan 2024 00:00:00 GMT"), {}}, Verdict::Halt,
                  qd::kDownloadErrorFileChanged, 0},
        ReplyCase{"AnotherTotal", {}, {206, "bytes 0-99/2000", 100, {}, {}}, Verdict::Halt,
                  qd::kDownloadErrorFileChanged, 0},
        // A 206 must name the probe's strong validator itself: one without it,
        // or with only a weak tag of it, may be of any version.
        ReplyCase{"APieceWithoutTheProbesETag", kA, {206, "bytes 0-99/1000", 100, {}, {}}, Verdict::Halt,
                  qd::kDownloadErrorFileChanged, 0},
        ReplyCase{"APieceWithAWeakTagOfTheProbesETag", kA, {206, "bytes 0-99/1000", 100, version("W/\"a\""), {}},
                  Verdict::Halt, qd::kDownloadErrorFileChanged, 0},
        ReplyCase{"APieceWithTheProbesStrongDate", strongDate("Mon, 01 Jan 2024 00:00:00 GMT"),
                  {206, "bytes 0-99/1000", 100, version("", "Mon, 01 Jan 2024 00:00:00 GMT"), {}}, Verdict::Accept,
                  kNone, 0},
        ReplyCase{"APieceWithoutTheProbesStrongDate", strongDate("Mon, 01 Jan 2024 00:00:00 GMT"),
                  {206, "bytes 0-99/1000", 100, version("\"x\""), {}}, Verdict::Halt, qd::kDownloadErrorFileChanged, 0},
        ReplyCase{"AnotherRange", kA, {206, "bytes 1-100/1000", 100, kA, {}}, Verdict::Retry, kNone, 0},
        ReplyCase{"AShortBody", kA, {206, "bytes 0-99/1000", 50, kA, {}}, Verdict::Retry, kNone, 0},
        ReplyCase{"NoContentRange", kA, {206, std::nullopt, 100, kA, {}}, Verdict::Retry, kNone, 0},
        ReplyCase{"WholeOfTheSameVersion", kA, {200, std::nullopt, 1000, kA, {}}, Verdict::WholeFile, kNone, 0},
        ReplyCase{"WholeWithoutValidators", kA, {200, std::nullopt, 1000, {}, {}}, Verdict::WholeFile, kNone, 0},
        ReplyCase{"WholeOfAnotherVersion", kA, {200, std::nullopt, 1000, version("\"b\""), {}}, Verdict::Halt,
                  qd::kDownloadErrorFileChanged, 0},
        ReplyCase{"Unavailable", kA, {503, std::nullopt, 0, {}, {}}, Verdict::Retry, kNone, 0},
        ReplyCase{"UnavailableWithRetryAfter", kA, {503, std::nullopt, 0, {}, "7"}, Verdict::Retry, kNone, 7},
        ReplyCase{"TooManyRequests", kA, {429, std::nullopt, 0, {}, "3"}, Verdict::Retry, kNone, 3},
        ReplyCase{"RequestTimeout", kA, {408, std::nullopt, 0, {}, {}}, Verdict::Retry, kNone, 0},
        ReplyCase{"NotFound", kA, {404, std::nullopt, 0, {}, {}}, Verdict::Halt, qd::kDownloadErrorBadStatus, 0},
        ReplyCase{"Forbidden", kA, {403, std::nullopt, 0, {}, {}}, Verdict::Halt, qd::kDownloadErrorBadStatus, 0},
        ReplyCase{"BeyondAShorterFile", kA, {416, "bytes */500", 0, {}, {}}, Verdict::Halt,
                  qd::kDownloadErrorFileChanged, 0},
        ReplyCase{"NoContent", kA, {204, std::nullopt, 0, {}, {}}, Verdict::Retry, kNone, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct TransportCase {
  long code;
  Verdict verdict;
};

// Timeouts, lost connections and bad replies may go better next time; an unsupported address, an
// untrusted certificate, too many redirects or a file that cannot be written would fail the same
// way again.
TEST(TransportErrorTest, RetriesWhatMayPassAndStopsAtWhatCannot) {
  for (TransportCase c : {TransportCase{NSURLErrorTimedOut, Verdict::Retry},
                          TransportCase{NSURLErrorNetworkConnectionLost, Verdict::Retry},
                          TransportCase{NSURLErrorCannotConnectToHost, Verdict::Retry},
                          TransportCase{NSURLErrorBadServerResponse, Verdict::Retry},
                          TransportCase{NSURLErrorUnsupportedURL, Verdict::Halt},
                          TransportCase{NSURLErrorServerCertificateUntrusted, Verdict::Halt},
                          TransportCase{NSURLErrorHTTPTooManyRedirects, Verdict::Halt},
                          TransportCase{NSURLErrorCannotWriteToFile, Verdict::Halt}}) {
    auto error = NSError::errorWithDomain(NSURLErrorDomain, c.code, "what happened");
    auto j = qd::judgeTransportError(error.get(), "the range bytes=0-9");
    EXPECT_EQ(static_cast<int>(j.verdict), static_cast<int>(c.verdict)) << c.code;
    // The error's own description must survive into the reason, whatever the verdict.
    EXPECT_NE(j.reason.find("what happened"), std::string::npos) << j.reason;
  }
  // The loop compares verdicts only, so the code for a failed write is checked here: it must point
  // to the file and not to the network.
  auto full = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotWriteToFile, "disk full");
  EXPECT_EQ(qd::judgeTransportError(full.get(), "x").code, qd::kDownloadErrorFileFailed);
}

// Retry-After comes either as seconds or as an HTTP date. Surrounding spaces are accepted, while a
// negative number, a word or an empty value gives nullopt. A date already past gives 0, which is a
// valid answer meaning no wait, and so differs from nullopt.
TEST(RetryAfterTest, ReadsSecondsAndDates) {
  EXPECT_EQ(qd::retryAfterSeconds("120"), 120.0);
  EXPECT_EQ(qd::retryAfterSeconds(" 5 "), 5.0);
  EXPECT_EQ(qd::retryAfterSeconds("-1"), std::nullopt);
  EXPECT_EQ(qd::retryAfterSeconds("soon"), std::nullopt);
  EXPECT_EQ(qd::retryAfterSeconds(""), std::nullopt);
  EXPECT_EQ(qd::retryAfterSeconds("Sun, 06 Nov 1994 08:49:37 GMT"), 0.0);
  std::time_t later = std::time(nullptr) + 3600;
  std::tm tm{};
  // Broken down as UTC, because the text below ends in GMT; local time would shift the result by
  // the machine's offset.
  gmtime_r(&later, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  auto seconds = qd::retryAfterSeconds(text);
  ASSERT_TRUE(seconds) << text;
  // The clock moves on between writing the date and reading it, so the result can fall short of
  // 3600 but not exceed it. The lower bound leaves a slow machine ten minutes.
  EXPECT_GT(*seconds, 3000.0);
  EXPECT_LE(*seconds, 3600.0);
}

// An empty ifRange means there is no validator strong enough to send.
struct IfRangeCase {
  const char* etag;
  const char* lastModified;
  bool strongDate;
  const char* ifRange;
};

// If-Range needs a strong validator, so the order is: a strong tag, then a date known to be
// strong, then nothing. With W/"a" and a strong date the date is named; with the same tag and a
// date not shown to be strong the result is empty.
TEST(IfRangeTest, NamesAStrongETagElseAStrongLastModified) {
  const char* date = "Mon, 01 Jan 2024 00:00:00 GMT";
  for (IfRangeCase c : {IfRangeCase{"\"a\"", date, true, "\"a\""}, IfRangeCase{"W/\"a\"", date, true, date},
                        IfRangeCase{"", date, true, date},
                        // A date that the reply's own Date does not show to be a second old may name two versions.
                        IfRangeCase{"W/\"a\"", date, false, ""}, IfRangeCase{"", date, false, ""},
                        IfRangeCase{"W/\"a\"", "", false, ""}, IfRangeCase{"", "", false, ""}}) {
    qd::FileIdentity v = version(c.etag, c.lastModified);
    v.lastModifiedStrong = c.strongDate;
    EXPECT_EQ(v.ifRange(), c.ifRange) << c.etag << " / " << c.lastModified << " / " << c.strongDate;
  }
}

}  // namespace

namespace {

// The pause is firstRetryPause doubled for each attempt after the first, raised to Retry-After if
// that is longer, then cut to longestPause. Attempts count from 1, so attempt 4 gives 0.5 * 2 * 2
// * 2 = 4 seconds.
TEST(RetryPauseTest, DoublesYieldsToALongerRetryAfterAndIsBounded) {
  qd::DownloadSettings s;
  s.firstRetryPause = 0.5;
  s.longestPause = 60;
  EXPECT_EQ(qd::retryPause(s, 1, 0), 0.5);
  EXPECT_EQ(qd::retryPause(s, 2, 0), 1.0);
  EXPECT_EQ(qd::retryPause(s, 4, 0), 4.0);
  EXPECT_EQ(qd::retryPause(s, 2, 10), 10.0) << "the server's Retry-After when longer";
  EXPECT_EQ(qd::retryPause(s, 4, 1), 4.0) << "the doubled pause when longer";
  // Uncapped, the 30th attempt would wait 0.5 * 2^29 seconds, about 268 million.
  EXPECT_EQ(qd::retryPause(s, 30, 0), 60.0);
  EXPECT_EQ(qd::retryPause(s, 1, 3600), 60.0) << "no Retry-After holds a download past the longest pause";
}

}  // namespace
