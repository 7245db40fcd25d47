// How a session behaves over time: time-outs, cancelling, stopping,
// connection limits and reuse, and bodies written at offsets.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "NetFixture.h"

namespace net_test {
namespace {

using namespace std::chrono_literals;

// Far below the 30 s that the stalling faults hold a reply, so the time-out ends the transfer
// first.
net::Settings short_timeout() {
  net::Settings s;
  s.request_timeout = 300ms;
  return s;
}

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // The port stays zero from the initialiser, which lets bind choose a free one; getsockname then
  // reads back which it was.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// One way for a reply to stop. bytes_before is how much the server sends first, and so what the
// outcome must report as received.
struct StallCase {
  const char* name;
  media_server::Fault fault;
  std::int64_t bytes_before;
};

class StallTest : public NetTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallTest, TimesOutWhenNoFurtherDataComes) {
  use_settings(short_timeout());
  // In the MidBody case 100000 bytes arrive and then nothing, so the outcome must hold TimedOut
  // and still count those 100000. In BeforeHeaders not even a header comes and the count is 0.
  server_->set_fault("/big.bin", GetParam().fault);
  net::Outcome outcome = run(get("/big.bin"));
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->code, net::ErrorCode::TimedOut) << outcome.error->message;
  EXPECT_EQ(outcome.bytes_received, GetParam().bytes_before);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallTest,
                         ::testing::Values(StallCase{"MidBody", media_server::stall_after(100000, 30s), 100000},
                                           StallCase{"BeforeHeaders", media_server::delay_by(30s), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetTest, SlowButSteadyTransferDoesNotTimeOut) {
  // Each reply waits less than the time-out (by far more than a busy
  // machine stretches a wait), but all of them together take longer.
  net::Settings s;
  s.request_timeout = 1000ms;
  use_settings(s);
  server_->set_fault("/small.bin", media_server::delay_by(300ms));
  // One after another, four replies of 300 ms take at least 1.2 s, past the 1 s time-out. A
  // time-out that ran on from one transfer to the next would fail the last one.
  for (int i = 0; i < 4; ++i) {
    net::Outcome outcome = run(get("/small.bin"));
    // The message is streamed only when the check fails, which is just when error holds a value.
    EXPECT_FALSE(outcome.error.has_value()) << outcome.error->message;
  }
}

TEST_F(NetTest, CancelEndsARunningTransfer) {
  // The reply pauses for 30 s after 4096 bytes, so the transfer cannot end by itself before the
  // cancel.
  server_->set_fault("/big.bin", media_server::stall_after(4096, 30s));
  Recorder& rec = recorder();
  auto id = session_->start(get("/big.bin"), rec.callbacks());
  ASSERT_TRUE(id.ok());
  // Waiting for data first makes the cancel meet a transfer that is receiving, not one still
  // connecting.
  ASSERT_TRUE(rec.wait_for_progress());
  session_->cancel(id.value());
  ASSERT_TRUE(rec.wait());
  ASSERT_TRUE(rec.outcome->error.has_value());
  EXPECT_EQ(rec.outcome->error->code, net::ErrorCode::Cancelled);
  // Cancelling must end the transfer through on_complete once, not once for the cancel and again
  // for the broken reply.
  EXPECT_EQ(rec.completions, 1);
}

TEST_F(NetTest, CancelAllEndsEveryTransfer) {
  server_->set_fault("/big.bin", media_server::stall_after(4096, 30s));
  Recorder& a = recorder();
  Recorder& b = recorder();
  ASSERT_TRUE(session_->start(get("/big.bin"), a.callbacks()).ok());
  ASSERT_TRUE(session_->start(get("/big.bin"), b.callbacks()).ok());
  // Both must have data before cancel_all, so that it has two running transfers to end.
  ASSERT_TRUE(a.wait_for_progress());
  ASSERT_TRUE(b.wait_for_progress());
  session_->cancel_all();
  ASSERT_TRUE(a.wait());
  ASSERT_TRUE(b.wait());
  EXPECT_EQ(a.outcome->error->code, net::ErrorCode::Cancelled);
  EXPECT_EQ(b.outcome->error->code, net::ErrorCode::Cancelled);
  // The session goes on serving.
  EXPECT_FALSE(run(get("/small.bin")).error.has_value());
}

TEST_F(NetTest, CancelFromOwnCallbackStopsFurtherData) {
  Recorder& rec = recorder();
  net::TransferCallbacks cb = rec.callbacks();
  std::atomic<net::TransferId> self{0};
  std::atomic<int> pieces_after_cancel{0};
  std::atomic<bool> cancelled{false};
  SessionStopper stopper(session_);
  // Keeps the recorder's own handler, since the wrapper that replaces it must still fill
  // rec.progress.
  auto record = cb.on_progress;
  cb.on_progress = [&](const net::Progress& p) {
    // Tested before this piece sets the flag, so the piece that cancels is not counted, and a
    // later one would be.
    if (cancelled) ++pieces_after_cancel;
    record(p);
    // exchange returns the old value, so only the first piece calls cancel, from inside the
    // callback of the transfer being cancelled.
    if (!cancelled.exchange(true)) session_->cancel(self);
  };
  // Hold the start until the id is known, so the first callback sees it.
  server_->set_fault("/big.bin", media_server::delay_by(50ms));
  auto id = session_->start(get("/big.bin"), cb);
  ASSERT_TRUE(id.ok());
  self = id.value();
  ASSERT_TRUE(rec.wait());
  EXPECT_EQ(rec.outcome->error->code, net::ErrorCode::Cancelled);
  EXPECT_EQ(pieces_after_cancel, 0);
  // The file has no stall here, so receiving less than its full size shows that the cancel cut the
  // body short.
  EXPECT_LT(rec.outcome->bytes_received, static_cast<std::int64_t>(big_.size()));
}

TEST_F(NetTest, CancelOnResponseLeavesTheFileUntouched) {
  std::filesystem::path out = dir_ / "keep.bin";
  writeFile(out, "precious");
  Recorder& rec = recorder();
  net::TransferCallbacks cb = rec.callbacks();
  // Replaces the recorder's handler, so response_seen stays empty in this test; the status is read
  // from the outcome instead.
  cb.on_response = [](const net::Response& r) {
    return r.status == 206 ? net::ResponseAction::Proceed : net::ResponseAction::Cancel;
  };
  // The server answers the range request with 200 and the whole file. Written out, that body would
  // replace the file's contents, so the callback accepts nothing but 206 and cancels before any
  // body byte is taken.
  server_->set_fault("/big.bin", media_server::fault_of(media_server::FaultKind::IgnoreRange));
  net::Request request = get("/big.bin");
  request.headers.add("Range", "bytes=0-9");
  request.file = net::FileTarget{out.string()};
  ASSERT_TRUE(session_->start(std::move(request), cb).ok());
  ASSERT_TRUE(rec.wait());
  ASSERT_TRUE(rec.outcome->error.has_value());
  EXPECT_EQ(rec.outcome->error->code, net::ErrorCode::Cancelled);
  EXPECT_EQ(rec.outcome->bytes_received, 0);
  // A cancelled transfer still carries the response that it was cancelled on.
  ASSERT_TRUE(rec.outcome->response.has_value());
  EXPECT_EQ(rec.outcome->response->status, 200);
  // Naming the file as a target must not empty it: the old contents have to survive until the
  // response is accepted.
  EXPECT_EQ(readFile(out), "precious");
}

TEST_F(NetTest, FinishAndStopLetsRunningTransfersEnd) {
  std::atomic<int> completed_ok{0};
  // Starts at -1 so that an on_stopped that never ran cannot be mistaken for one that ran with no
  // transfer completed.
  std::atomic<int> completed_before_stop{-1};
  net::Settings s;
  // Takes the count at the moment of stopping. A value of 3 proves that all three transfers ended
  // before the session reported its stop; reading completed_ok later could not tell the order.
  s.on_stopped = [&] { completed_before_stop = completed_ok.load(); };
  use_settings(s);
  SessionStopper stopper(session_);
  // The 100 ms delay keeps the three transfers unfinished when finish_and_stop() is called.
  server_->set_fault("/small.bin", media_server::delay_by(100ms));
  for (int i = 0; i < 3; ++i) {
    net::TransferCallbacks cb;
    cb.on_complete = [&](net::Outcome o) {
      if (!o.error) ++completed_ok;
    };
    ASSERT_TRUE(session_->start(get("/small.bin"), cb).ok());
  }
  session_->finish_and_stop();
  // The session refuses new work as soon as finish_and_stop() returns, though its earlier
  // transfers are still running.
  auto refused = session_->start(get("/small.bin"), {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, net::ErrorCode::SessionStopped);
  // finish_and_stop() does not wait for the transfers, so the test polls. The check after it
  // relies on on_stopped having run by the time stopped() turns true.
  ASSERT_TRUE(run_until([&] { return session_->stopped(); }));
  EXPECT_EQ(completed_before_stop, 3);
}

TEST_F(NetTest, ShutdownCancelsAndNoCallbackOutlivesIt) {
  // With the reply held for 30 s, only the shutdown can complete this transfer.
  server_->set_fault("/big.bin", media_server::stall_after(4096, 30s));
  std::atomic<bool> completed{false};
  std::atomic<bool> stopped{false};
  net::Settings s;
  s.on_stopped = [&] { stopped = true; };
  use_settings(s);
  SessionStopper stopper(session_);
  Recorder& rec = recorder();
  net::TransferCallbacks cb = rec.callbacks();
  auto record = cb.on_complete;
  cb.on_complete = [&](net::Outcome o) {
    EXPECT_EQ(o.error->code, net::ErrorCode::Cancelled);
    // The error is checked before this line because o is moved away here. The flag is set last, so
    // completed means that the whole callback has run.
    record(std::move(o));
    completed = true;
  };
  ASSERT_TRUE(session_->start(get("/big.bin"), cb).ok());
  ASSERT_TRUE(rec.wait_for_progress());
  session_->shutdown();
  // No waiting: shutdown() has joined the thread, so both have already run.
  EXPECT_TRUE(completed);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(session_->stopped());
}

TEST_F(NetTest, ShutdownFromACallbackDoesNotDeadlock) {
  Recorder& rec = recorder();
  net::TransferCallbacks cb = rec.callbacks();
  auto record = cb.on_complete;
  cb.on_complete = [&](net::Outcome o) {
    // A shutdown that waited here for the session's thread would wait for the very callback it is
    // called from. The record call comes after it, so rec.wait() succeeds only if shutdown()
    // returned.
    session_->shutdown();
    record(std::move(o));
  };
  ASSERT_TRUE(session_->start(get("/small.bin"), cb).ok());
  ASSERT_TRUE(rec.wait());
  // A shutdown() made inside a callback can return before the session has stopped, so stopped() is
  // polled and not checked at once.
  ASSERT_TRUE(run_until([&] { return session_->stopped(); }));
  EXPECT_FALSE(session_->start(get("/small.bin"), {}).ok());
}

// The parameter is the connection limit.
class HostLimitTest : public NetTest, public ::testing::WithParamInterface<long> {};

TEST_P(HostLimitTest, NeverOpensMoreConnectionsThanAllowed) {
  const long limit = GetParam();
  net::Settings s;
  s.max_connections_per_host = limit;
  use_settings(s);
  // Replies are held a little, so the transfers overlap and would open more.
  server_->set_fault("/small.bin", media_server::delay_by(100ms));
  std::vector<Recorder*> recs;
  // Six transfers are more than the largest limit tested, 3, so in each case some must wait for a
  // connection.
  for (int i = 0; i < 6; ++i) {
    recs.push_back(&recorder());
    ASSERT_TRUE(session_->start(get("/small.bin"), recs.back()->callbacks()).ok());
  }
  for (auto& r : recs) {
    ASSERT_TRUE(r->wait());
    EXPECT_FALSE(r->outcome->error.has_value()) << r->outcome->error->message;
    EXPECT_EQ(r->outcome->body, small_);
  }
  // The peak covers connections open at one time.
  EXPECT_LE(server_->peak_open_connections(), limit);
  // The total is bounded as well, which forces reuse: with a limit of 1, all six requests must
  // travel over a single connection, not over six opened in turn.
  EXPECT_LE(server_->connections_accepted(), static_cast<std::uint64_t>(limit));
  // One request for each transfer: none was sent twice.
  EXPECT_EQ(server_->request_count("/small.bin"), 6u);
}

INSTANTIATE_TEST_SUITE_P(Limits, HostLimitTest, ::testing::Values(1L, 2L, 3L),
                         [](const auto& info) { return "Connections" + std::to_string(info.param); });

TEST_F(NetTest, TimeQueuedForAConnectionDoesNotCountAsStalled) {
  // One connection, five replies of 300 ms each: the last waits 1.2 s in the
  // queue, longer than the time-out, yet none of them ever stalls.
  net::Settings s;
  s.max_connections_per_host = 1;
  s.request_timeout = 1000ms;
  use_settings(s);
  server_->set_fault("/small.bin", media_server::delay_by(300ms));
  std::vector<Recorder*> recs;
  for (int i = 0; i < 5; ++i) {
    recs.push_back(&recorder());
    ASSERT_TRUE(session_->start(get("/small.bin"), recs.back()->callbacks()).ok());
  }
  // The replies end at about 0.3, 0.6, 0.9, 1.2 and 1.5 s. A time-out counted from start() would
  // fail the last two; counted from when each gets the connection, each waits only 300 ms.
  for (Recorder* r : recs) {
    ASSERT_TRUE(r->wait());
    EXPECT_FALSE(r->outcome->error.has_value()) << r->outcome->error->message;
  }
}

TEST_F(NetTest, QueuedTransfersCanBeCancelled) {
  net::Settings s;
  // With a single connection, held by the stalled big.bin, the two small.bin transfers can only
  // queue.
  s.max_connections_per_host = 1;
  use_settings(s);
  server_->set_fault("/big.bin", media_server::stall_after(4096, 30s));
  Recorder& running = recorder();
  Recorder& queued_a = recorder();
  Recorder& queued_b = recorder();
  ASSERT_TRUE(session_->start(get("/big.bin"), running.callbacks()).ok());
  // Makes sure that the big transfer holds the connection before the others start; otherwise one
  // of them might get it first.
  ASSERT_TRUE(running.wait_for_progress());
  auto a = session_->start(get("/small.bin"), queued_a.callbacks());
  ASSERT_TRUE(session_->start(get("/small.bin"), queued_b.callbacks()).ok());
  ASSERT_TRUE(a.ok());
  // Cancels one queued transfer by its id. It must complete at once, without waiting for the
  // connection to come free.
  session_->cancel(a.value());
  ASSERT_TRUE(queued_a.wait());
  EXPECT_EQ(queued_a.outcome->error->code, net::ErrorCode::Cancelled);
  // Has to reach both kinds: the transfer in progress and the one still in the queue.
  session_->cancel_all();
  ASSERT_TRUE(running.wait());
  ASSERT_TRUE(queued_b.wait());
  EXPECT_EQ(running.outcome->error->code, net::ErrorCode::Cancelled);
  EXPECT_EQ(queued_b.outcome->error->code, net::ErrorCode::Cancelled);
  // Neither queued transfer may have reached the server.
  EXPECT_EQ(server_->request_count("/small.bin"), 0u);
}

TEST_F(NetTest, SequentialTransfersReuseOneConnection) {
  net::Request head = get("/big.bin");
  // A HEAD reply has no body even though the file is large, so the connection must be ready for
  // the next request straight after it.
  head.method = net::Method::Head;
  EXPECT_FALSE(run(std::move(head)).error.has_value());
  for (int i = 0; i < 4; ++i) {
    net::Request r = get("/big.bin");
    // Both ends are inclusive: for i = 2 this is bytes=2000-2999, which is 1000 bytes.
    r.headers.add("Range", "bytes=" + std::to_string(i * 1000) + "-" + std::to_string(i * 1000 + 999));
    EXPECT_FALSE(run(std::move(r)).error.has_value());
  }
  // One HEAD and four ranges, five requests in all, share the first connection.
  EXPECT_EQ(server_->connections_accepted(), 1u);
  for (const auto& record : server_->requests()) EXPECT_EQ(record.connection, 1u);
}

TEST_F(NetTest, RangesWrittenAtTheirOffsetsAssembleTheFile) {
  // As a ranged downloader does: a pre-sized file, each range written in place.
  std::filesystem::path out = dir_ / "assembled.bin";
  // Given its full size beforehand, so a range can be written at its offset whichever transfer
  // gets there first.
  writeFile(out, std::string(big_.size(), '\0'));
  // 1048576 bytes. For the 3145745 bytes of big.bin the loop makes four ranges, starting at 0,
  // 1048576, 2097152 and 3145728.
  const std::int64_t piece = 1 << 20;
  std::vector<Recorder*> recs;
  for (std::int64_t first = 0; first < static_cast<std::int64_t>(big_.size()); first += piece) {
    // The last byte is inclusive, hence the - 1. The final range is cut at the end of the file:
    // min(4194304, 3145745) - 1 = 3145744, so it asks for 3145728-3145744, just 17 bytes.
    std::int64_t last = std::min<std::int64_t>(first + piece, big_.size()) - 1;
    net::Request r = get("/big.bin");
    r.headers.add("Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last));
    // The offset in the file equals the first byte of the range. The transfers share one file and
    // overlap in time, so none may shorten it on opening, or ranges already written would be lost.
    r.file = net::FileTarget{out.string(), first, false};
    recs.push_back(&recorder());
    ASSERT_TRUE(session_->start(std::move(r), recs.back()->callbacks()).ok());
  }
  for (auto& r : recs) {
    ASSERT_TRUE(r->wait());
    EXPECT_FALSE(r->outcome->error.has_value()) << r->outcome->error->message;
  }
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(readFile(out) == big_) << "the assembled file differs";
}

TEST_F(NetTest, ProgressAddsUpToTheBody) {
  Recorder& rec = recorder();
  net::Outcome outcome = run(get("/big.bin"), &rec);
  ASSERT_FALSE(outcome.error.has_value());
  ASSERT_FALSE(rec.progress.empty());
  std::int64_t sum = 0;
  for (const net::Progress& p : rec.progress) {
    sum += p.bytes;
    // total already includes the piece being reported: pieces of 1000 and then 500 bytes must give
    // totals of 1000 and 1500.
    EXPECT_EQ(p.total, sum);
    // The full size is known from the first report on, not only at the end.
    EXPECT_EQ(p.expected, static_cast<std::int64_t>(big_.size()));
  }
  EXPECT_EQ(sum, static_cast<std::int64_t>(big_.size()));
  ASSERT_TRUE(rec.response_seen.has_value());
  EXPECT_EQ(rec.response_seen->status, 200);
}

// What reads a file body on the progress's word (a download's state names
// its bytes) must find them there: progress tells only of bytes in the
// file, and of those that came before a pause while it lasts, not once more
// have gathered.
TEST_F(NetTest, ProgressOfAFileBodyTellsOfBytesInTheFileAsTheyCome) {
  std::filesystem::path out = dir_ / "told.bin";
  // Counts the reports that ran ahead of the file.
  std::atomic<int> ahead{0};
  // Each progress report checks the file holds what it tells of.
  auto checking = [&](Recorder& rec) {
    net::TransferCallbacks cb = rec.callbacks();
    // record takes a copy of the recorder's handler before the assignment replaces it. The other
    // captures refer to the test and its locals, not to cb, so the returned callbacks stay usable
    // after this lambda ends.
    cb.on_progress = [&, record = cb.on_progress](const net::Progress& p) {
      std::string held = readFile(out);
      // The length is tested first, since a file shorter than total already means that the report
      // came too early. Then only the first total bytes are compared; the file may hold more than
      // has been told.
      if (static_cast<std::int64_t>(held.size()) < p.total || held.compare(0, p.total, big_, 0, p.total) != 0) ++ahead;
      // Recorded after the check, so once the test sees a report, ahead already covers it.
      record(p);
    };
    return cb;
  };
  auto into_file = [&] {
    net::Request r = get("/big.bin");
    r.file = net::FileTarget{out.string()};
    return r;
  };
  SessionStopper stopper(session_);
  // The pause of 30 s is longer than the 20 s bound of run_until below, so success there means
  // that the 100000 bytes were reported during the pause and not when it ended.
  server_->set_fault("/big.bin", media_server::stall_after(100000, 30s));
  Recorder& paused = recorder();
  auto id = session_->start(into_file(), checking(paused));
  ASSERT_TRUE(id.ok());
  EXPECT_TRUE(run_until([&] {
    // The transfer is still running, so the progress list may only be read under the recorder's
    // lock.
    std::lock_guard hold(paused.mutex);
    return !paused.progress.empty() && paused.progress.back().total == 100000;
  })) << "the bytes before the pause were not told of while it lasted";
  session_->cancel(id.value());
  ASSERT_TRUE(paused.wait());

  // The second transfer goes into the same file without the pause, to check the reports right up
  // to the last byte.
  server_->clear_faults();
  Recorder& whole = recorder();
  ASSERT_TRUE(session_->start(into_file(), checking(whole)).ok());
  ASSERT_TRUE(whole.wait());
  ASSERT_FALSE(whole.outcome->error.has_value()) << whole.outcome->error->message;
  ASSERT_FALSE(whole.progress.empty());
  EXPECT_EQ(whole.progress.back().total, static_cast<std::int64_t>(big_.size()));
  EXPECT_TRUE(readFile(out) == big_);
  EXPECT_EQ(ahead, 0) << "progress told of bytes not yet in the file";
}

TEST_F(NetTest, ResponseHeadersAreFoundWhateverTheirCase) {
  net::Request r = get("/small.bin");
  r.headers.add("Range", "bytes=1-2");
  net::Outcome outcome = run(std::move(r));
  ASSERT_TRUE(outcome.response.has_value());
  const net::HeaderList& h = outcome.response->headers;
  for (const char* name : {"Content-Range", "content-range", "CONTENT-RANGE", "cOnTeNt-RaNgE"}) {
    ASSERT_TRUE(h.find(name).has_value()) << name;
    // Bytes 1 and 2 of the 1000 in small.bin, as the server's Content-Range states them.
    EXPECT_EQ(*h.find(name), "bytes 1-2/1000") << name;
  }
  // A name one letter short must not match as a prefix.
  EXPECT_FALSE(h.find("Content-Rang").has_value());
}

// A request that cannot succeed and the error it must end with. make is a function because some
// requests need the test's server or folder, which exist only once the test runs.
struct BadTarget {
  const char* name;
  std::function<net::Request(const NetTest&, const std::filesystem::path&)> make;
  net::ErrorCode code;
};

class BadTargetTest : public NetTest, public ::testing::WithParamInterface<BadTarget> {
 public:
  // get is protected in NetTest, out of reach for the lambdas in the table below, so this passes
  // it on publicly.
  net::Request request_for(const std::string& path) const { return get(path); }
};

TEST_P(BadTargetTest, EndsWithAClearError) {
  const BadTarget& c = GetParam();
  net::Request request = c.make(*this, dir_.path());
  std::string url = request.url;
  // run expects start() to accept even these requests, so the error must come through on_complete
  // and not as a refused start.
  net::Outcome outcome = run(std::move(request));
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->code, c.code) << outcome.error->message;
  EXPECT_FALSE(outcome.error->message.empty());
}

// A request for a URL that does not belong to the fixture's server.
net::Request plain(std::string url) {
  net::Request r;
  r.url = std::move(url);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BadTargetTest,
    ::testing::Values(
        BadTarget{"FtpScheme", [](const NetTest&, const auto&) { return plain("ftp://127.0.0.1/x"); },
                  net::ErrorCode::UnsupportedProtocol},
        BadTarget{"FileScheme", [](const NetTest&, const auto&) { return plain("file:///etc/passwd"); },
                  net::ErrorCode::UnsupportedProtocol},
        BadTarget{"MalformedUrl", [](const NetTest&, const auto&) { return plain("http://[127.0.0.1/x"); },
                  net::ErrorCode::BadUrl},
        BadTarget{"NothingListening",
                  [](const NetTest&, const auto&) {
                    // The table stores only the lambda, so the port is picked and released inside
                    // the test, just before it is tried.
                    return plain("http://127.0.0.1:" + std::to_string(closed_port()) + "/x");
                  },
                  net::ErrorCode::CannotConnect},
        BadTarget{"FileInMissingFolder",
                  [](const NetTest& t, const std::filesystem::path& dir) {
                    // The cast holds because EndsWithAClearError passes itself, and it derives
                    // from BadTargetTest.
                    net::Request r = static_cast<const BadTargetTest&>(t).request_for("/small.bin");
                    // The URL is good and the server would answer it; only the missing parent
                    // folders make this transfer fail.
                    r.file = net::FileTarget{(dir / "no" / "such" / "dir.bin").string()};
                    return r;
                  },
                  net::ErrorCode::CannotOpenFile}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace net_test
