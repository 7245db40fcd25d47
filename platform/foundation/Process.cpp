/*
 * Keeps the process name behind a lock and applies only the non-empty fields of a start-up setup,
 * so a tool can set some and leave the rest.
 */
#include "foundation/Process.h"

#include <errno.h>

#include <mutex>

#include "foundation/NSBundle.h"
#include "foundation/core/DevicePath.h"

namespace fdn {
namespace {

std::mutex gNameLock;
// Call with gNameLock held. The string is never freed, so threads still logging during exit can
// read it.
std::string& nameSlot() {
  static std::string* name = new std::string(program_invocation_short_name);
  return *name;
}

}  // namespace

std::string processName() {
  std::lock_guard<std::mutex> hold(gNameLock);
  return nameSlot();
}

void setProcessName(std::string name) {
  std::lock_guard<std::mutex> hold(gNameLock);
  nameSlot() = std::move(name);
}

void startProcess(const ProcessSetup& setup) {
  if (!setup.deviceRoot.empty()) setDeviceRoot(setup.deviceRoot);
  if (!setup.processName.empty()) setProcessName(setup.processName);
  if (!setup.appName.empty() || !setup.bundleId.empty())
    NSBundle::configureMainBundle(setup.appName, setup.bundleId);
}

}  // namespace fdn
