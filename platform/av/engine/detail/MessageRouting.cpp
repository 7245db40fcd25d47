// The media libraries' log, sent to the sink the front hands the engine.
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

#include "av/engine/LibavMessages.h"
#include "av/engine/detail/LibavLimits.h"

extern "C" {
#include <libavutil/log.h>
}

namespace av::detail {
namespace {

// libav's log is one per process, so is its sink.
std::atomic<LibavMessageSink> messageSink{nullptr};

// libav may give a line in pieces; each thread keeps its unfinished one.
void forward(void* context, int level, const char* format, va_list args) {
  if (level > AV_LOG_WARNING || level > av_log_get_level()) return;
  const LibavMessageSink sink = messageSink.load(std::memory_order_acquire);
  if (!sink) return;
  thread_local std::string pending;
  thread_local int printPrefix = 1;
  char piece[1024];
  av_log_format_line2(context, level, format, args, piece, sizeof piece, &printPrefix);
  pending += piece;
  if (pending.empty() || pending.back() != '\n') return;
  pending.pop_back();
  if (!pending.empty()) sink(pending);
  pending.clear();
}

}  // namespace

void setEngineMessageSink(LibavMessageSink sink) { messageSink.store(sink, std::memory_order_release); }

void routeLibavMessages() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(forward); });
}

}  // namespace av::detail
