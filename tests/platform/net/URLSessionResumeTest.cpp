// Download tasks cut part-way by the network: what they leave to be
// continued, and what a task made from it asks for and keeps.
#include <gtest/gtest.h>

#include "net/NSURLError.h"
#include "URLSessionFixture.h"

namespace net_test {
namespace {

using media_server::Fault;
using media_server::FaultKind;

struct ResumeCase {
  const char* name;
  std::optional<Fault> onResume;  // the fault the continuing request meets
  long errorCode;                 // of the continuing task; 0: it succeeds
  bool whole;                     // its file is the whole file (a 200), not the range asked first
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class UrlSessionResumeTest : public UrlSessionTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(UrlSessionResumeTest, ACutTaskIsContinuedFromItsFirstMissingByte) {
  const ResumeCase& c = GetParam();
  server_->set_fault("/big.bin", media_server::first_times(media_server::drop_after(100000), 1));
  auto s = session();
  auto asked = request("/big.bin");
  asked->setValue(ns("bytes=1000-299999"), ns("Range"));
  auto cut = s->downloadTaskWithRequest(asked);
  cut->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  EXPECT_EQ(delegate_->eventsOf("completed")[0].errorCode, NSURLErrorNetworkConnectionLost);
  EXPECT_FALSE(delegate_->has("finished"));
  Ref<NSData> data = cut->resumeData();
  ASSERT_TRUE(data) << "a cut reply that named a validator left nothing to continue";
  EXPECT_EQ(tmpFiles().size(), 1u) << "the bytes that came are kept";

  if (c.onResume) server_->set_fault("/big.bin", *c.onResume);
  server_->reset_counters();
  auto rest = s->downloadTaskWithResumeData(data);
  ASSERT_TRUE(rest);
  rest->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->eventsOf("completed").size() == 2; }));
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "bytes=101000-299999");
  EXPECT_EQ(requests[0].if_range.front(), '"') << "If-Range names the ETag: " << requests[0].if_range;
  EXPECT_EQ(delegate_->eventsOf("completed")[1].errorCode, c.errorCode);
  auto finished = delegate_->eventsOf("finished");
  if (c.errorCode == 0) {
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].fileBytes == (c.whole ? big_ : big_.substr(1000, 299000))) << "not the bytes asked";
    EXPECT_EQ(rest->countOfBytesReceived(), static_cast<long long>(c.whole ? big_.size() : 299000));
  } else {
    EXPECT_TRUE(finished.empty());
  }
  EXPECT_TRUE(tmpFiles().empty()) << "a file stayed in tmp";
}

Fault shifted() { return media_server::fault_of(FaultKind::ShiftedContentRange); }

INSTANTIATE_TEST_SUITE_P(
    Replies, UrlSessionResumeTest,
    ::testing::Values(ResumeCase{"TheRestComes", std::nullopt, 0, false},
                      // The file changed: If-Range brings it whole, and that replaces what was held.
                      ResumeCase{"TheWholeFileComes", media_server::fault_of(FaultKind::IgnoreRange), 0, true},
                      // A piece that does not start at the first missing byte is never appended.
                      ResumeCase{"APieceFromElsewhere", shifted(), NSURLErrorBadServerResponse, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is kept where nothing can be proven to continue: a reply without a
// validator, or data that is not resume data.
TEST_F(UrlSessionTest, ACutReplyWithoutAValidatorLeavesNothingToContinue) {
  Fault fault = media_server::drop_after(100000);
  fault.validators = media_server::Validators::None;
  server_->set_fault("/big.bin", fault);
  auto s = session();
  auto cut = s->downloadTaskWithRequest(request("/big.bin"));
  cut->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  EXPECT_FALSE(cut->resumeData());
  EXPECT_TRUE(tmpFiles().empty());
  EXPECT_FALSE(s->downloadTaskWithResumeData(make<NSData>(std::string("download resume data 1\nhttp://x/\n"))));
  EXPECT_FALSE(s->downloadTaskWithResumeData(nullptr));
}

}  // namespace
}  // namespace net_test
