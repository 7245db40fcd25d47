#include "RangedFetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

namespace bench {

namespace {

// Collects the outcomes of many transfers and lets one thread wait for all.
class Countdown {
 public:
  explicit Countdown(std::size_t count) : left_(count) {}
  void done(std::optional<net::Error> error) {
    std::lock_guard lock(mutex_);
    if (error && !first_error_) first_error_ = std::move(error);
    if (--left_ == 0) cv_.notify_all();
  }
  std::optional<net::Error> wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return left_ == 0; });
    return first_error_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t left_;
  std::optional<net::Error> first_error_;
};

std::string content_range(std::int64_t first, std::int64_t last, std::int64_t total) {
  return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total);
}

net::Error bad_reply(const std::string& what) { return net::Error{net::ErrorCode::BadServerResponse, what, 0}; }

std::optional<net::Error> presize(const std::string& path, std::int64_t length) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return net::Error{net::ErrorCode::CannotOpenFile, path + ": " + std::strerror(errno), 0};
  int rc = ::ftruncate(fd, length);
  ::close(fd);
  if (rc != 0) return net::Error{net::ErrorCode::CannotWriteFile, path + ": " + std::strerror(errno), 0};
  return std::nullopt;
}

}  // namespace

net::Result<std::int64_t> probe_length(net::Session& session, const std::string& url) {
  std::promise<net::Outcome> promise;
  net::Request head{net::Method::Head, url, {}, std::nullopt};
  net::TransferCallbacks cb;
  cb.on_complete = [&promise](net::Outcome o) { promise.set_value(std::move(o)); };
  auto started = session.start(std::move(head), std::move(cb));
  if (!started) return started.error();
  net::Outcome outcome = promise.get_future().get();
  if (outcome.error) return *outcome.error;
  if (outcome.response->status != 200) return bad_reply("HEAD answered " + std::to_string(outcome.response->status));
  if (outcome.response->expected_length < 0) return bad_reply("HEAD reply has no Content-Length");
  return outcome.response->expected_length;
}

std::optional<net::Error> fetch_ranges(net::Session& session, const FetchPlan& plan, std::int64_t length) {
  if (auto error = presize(plan.output, length)) return error;
  std::size_t count = static_cast<std::size_t>((length + plan.range_size - 1) / plan.range_size);
  Countdown countdown(count);
  for (std::int64_t first = 0; first < length; first += plan.range_size) {
    std::int64_t last = std::min(first + plan.range_size, length) - 1;
    net::Request request{net::Method::Get, plan.url, {}, net::FileTarget{plan.output, first, false}};
    request.headers.add("Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last));
    auto expected_range = std::make_shared<std::string>(content_range(first, last, length));
    auto wrong = std::make_shared<std::optional<net::Error>>();
    net::TransferCallbacks cb;
    cb.on_response = [expected_range, wrong](const net::Response& r) {
      auto got = r.headers.find("Content-Range");
      if (r.status == 206 && got && *got == *expected_range) return net::ResponseAction::Proceed;
      *wrong = bad_reply("asked for " + *expected_range + ", got status " + std::to_string(r.status) +
                         " with Content-Range '" + std::string(got.value_or("")) + "'");
      return net::ResponseAction::Cancel;
    };
    std::int64_t want = last - first + 1;
    cb.on_complete = [&countdown, wrong, want](net::Outcome o) {
      if (*wrong) return countdown.done(*wrong);
      if (!o.error && o.bytes_received != want) {
        o.error = bad_reply("range body of " + std::to_string(o.bytes_received) + " bytes, wanted " +
                            std::to_string(want));
      }
      countdown.done(std::move(o.error));
    };
    if (auto started = session.start(std::move(request), std::move(cb)); !started) {
      countdown.done(started.error());
    }
  }
  return countdown.wait();
}

}  // namespace bench
