/*
 * Deals with background tasks still running when a session ends, by waiting for them up to a limit
 * or by cutting them at once. Both ways settle the step runner before reading the task names,
 * return quietly if there are none, and settle again after expiring tasks.
 */
#include "sim/RunsUnderWay.h"

#include <cstdio>

#include "foundation/RunLoop.h"
#include "sim/ProgressLine.h"
#include "sim/Steps.h"
#include "uikit/UIApplication.h"

namespace host::sim {
namespace {

std::vector<std::string> namesUnderWay() { return UIApplication::sharedApplication()->backgroundTaskNames(); }

std::string secondsText(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}

}  // namespace

std::string underWayText(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names give "the a, the b and the c"; two are joined by "and" alone.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += "the " + (names[i].empty() ? std::string("task") : names[i]);
  }
  return text;
}

fdn::Status letRunsUnderWayEnd(std::ostream& out, double seconds) {
  StepRunner::settle();
  std::vector<std::string> names = namesUnderWay();
  if (names.empty()) return {};
  out << "host-sim: waiting for " << underWayText(names) << " under way to end (at most " << secondsText(seconds)
      << ")\n"
      << std::flush;
  {
    // Scoped so that its destructor ends an open terminal line before the tasks are expired or the
    // caller prints.
    ProgressLine progress(out);
    bool ended = NSRunLoop::main()->runUntil(
        [&] {
          progress.update();
          // Read anew on each check, so after a timeout the names left are the tasks still
          // running, which the error lists.
          names = namesUnderWay();
          return names.empty();
        },
        seconds);
    if (ended) return {};
  }
  UIApplication::sharedApplication()->expireBackgroundTasks();
  StepRunner::settle();  // what the cut work posts on its way out
  return fdn::makeError("quit cut " + underWayText(names) + " under way after " + secondsText(seconds));
}

void cutRunsUnderWay(std::ostream& out) {
  StepRunner::settle();
  std::vector<std::string> names = namesUnderWay();
  if (names.empty()) return;
  out << "host-sim: cut " << underWayText(names) << " under way\n" << std::flush;
  UIApplication::sharedApplication()->expireBackgroundTasks();
  StepRunner::settle();
}

}  // namespace host::sim
