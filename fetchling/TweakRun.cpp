#include "TweakRun.h"

#include <utility>

namespace {

const char* taskName(TweakRun::Phase phase) {
  switch (phase) {
    case TweakRun::Phase::Downloading: return "download";
    case TweakRun::Phase::Merging: return "merge";
    case TweakRun::Phase::Saving: return "album save";
    case TweakRun::Phase::Idle: break;
  }
  return "";
}

}  // namespace

void TweakRun::begin(id controller, std::function<void()> onExpiry) {
  controller_ = controller;
  onExpiry_ = std::move(onExpiry);
  ++number_;
  setPhase(Phase::Downloading);
}

void TweakRun::setPhase(Phase phase) {
  phase_ = phase;
  endTask();
  if (phase != Phase::Idle) beginTask(taskName(phase));
}

void TweakRun::end() {
  setPhase(Phase::Idle);
  ++number_;
  onExpiry_ = nullptr;
  Ref<NSObject> released = std::move(controller_);
  controller_ = nullptr;
  // What waited for this run starts now, so that no moment passes with
  // neither run under way.
  if (auto next = std::exchange(afterEnd_, nullptr)) next();
}

void TweakRun::beginTask(const char* name) {
  uint64_t run = number_.load();
  auto expire = block([this, run] { expired(run); });
  task_ = UIApplication::sharedApplication()->beginBackgroundTask(ns(name), expire.get());
}

void TweakRun::expired(uint64_t run) {
  if (!isCurrent(run) || !onExpiry_) return;
  afterEnd_ = nullptr;  // the app is stopping: nothing new starts
  auto stop = onExpiry_;  // a copy: stopping ends the run, which lets go of onExpiry_
  stop();
}

void TweakRun::endTask() {
  if (task_ == UIBackgroundTaskInvalid) return;
  UIApplication::sharedApplication()->endBackgroundTask(std::exchange(task_, UIBackgroundTaskInvalid));
}
