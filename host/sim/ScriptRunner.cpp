#include "sim/ScriptRunner.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "foundation/LogRedaction.h"
#include "foundation/RunLoop.h"
#include "sim/TerminalText.h"

namespace host::sim {
namespace {

constexpr const char* kPrompt = "host> ";

fdn::Error atLine(int number, const fdn::Error& e) {
  return fdn::makeError("line " + std::to_string(number) + ": " + e.message);
}

// Lines read from a stream on a thread of their own, so that the main run
// loop keeps running while a person thinks. Shared with the reading thread,
// which may outlive the session when it is still blocked in a read at quit.
class LineQueue {
 public:
  static std::shared_ptr<LineQueue> start(std::istream& in) {
    auto queue = std::make_shared<LineQueue>();
    std::thread([queue, &in] {
      std::string line;
      while (std::getline(in, line)) queue->push(line);
      queue->finish();
    }).detach();
    return queue;
  }

  // The next line, running the main run loop until there is one; nothing at
  // the end of input.
  std::optional<std::string> next() {
    for (;;) {
      {
        std::lock_guard hold(lock_);
        if (!lines_.empty()) {
          std::string line = std::move(lines_.front());
          lines_.pop_front();
          return line;
        }
        if (ended_) return std::nullopt;
      }
      NSRunLoop::main()->runUntil([this] { return ready(); }, 3600);
    }
  }
  // From now on the reading thread touches nothing but the queue itself.
  void close() {
    std::lock_guard hold(lock_);
    closed_ = true;
  }

 private:
  bool ready() {
    std::lock_guard hold(lock_);
    return ended_ || !lines_.empty();
  }
  void push(std::string line) {
    std::lock_guard hold(lock_);
    lines_.push_back(std::move(line));
    wake();
  }
  void finish() {
    std::lock_guard hold(lock_);
    ended_ = true;
    wake();
  }
  // Under the lock, so a session that has closed the queue sees no more posts.
  void wake() {
    if (!closed_) NSRunLoop::main()->perform([] {});
  }

  std::mutex lock_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  bool closed_ = false;
};

}  // namespace

fdn::Status runScript(const std::vector<ScriptLine>& lines, StepRunner& steps) {
  for (const ScriptLine& line : lines) {
    steps.echo(line.text);
    if (auto st = steps.run(line.step); !st) return atLine(line.number, st.error());
    if (steps.quitRequested()) break;
  }
  return {};
}

fdn::Status runLines(std::istream& in, StepRunner& steps, bool interactive, std::ostream& out) {
  auto queue = LineQueue::start(in);
  struct Closer {
    LineQueue& q;
    ~Closer() { q.close(); }
  } closer{*queue};
  for (int number = 1;; ++number) {
    if (interactive) out << kPrompt << std::flush;
    std::optional<std::string> text = queue->next();
    if (!text) break;
    if (holdsNoStep(*text)) continue;
    auto step = parseStep(*text);
    fdn::Status result = step ? steps.run(*step) : fdn::Status(step.error());
    if (!result) {
      fdn::Error e = atLine(number, result.error());
      if (!interactive) return e;
      // Answered and forgotten: a person corrects a typo and goes on.
      out << "error: " << printable(fdn::withoutSecrets(e.message)) << "\n";
    }
    if (steps.quitRequested()) break;
  }
  if (interactive) out << "\n";
  return {};
}

}  // namespace host::sim
