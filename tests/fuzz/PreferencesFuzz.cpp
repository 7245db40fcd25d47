// Any bytes read as a preferences file give a value or an error that names
// the file. A value read survives being written in either form and read back,
// and becoming objects and turning back; user defaults kept in a file of these
// bytes hold exactly the dictionary the reader gives, or nothing at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PlistObjects.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Plist.h"
#include "PlistSame.h"

namespace {

constexpr const char* kPrefsPath = "/prefs.plist";

// A device root of its own, so the defaults read a file that only we write.
void useScratchDevice() {
  static const bool ready = [] {
    char folder[] = "/tmp/preferences-fuzz.XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    fdn::setDeviceRoot(folder);
    return true;
  }();
  (void)ready;
}

void writeRaw(const std::string& hostPath, std::string_view bytes) {
  std::FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

bool refusedForAKnownReason(const fdn::Error& e) {
  return e.message.find("NUL character") != std::string::npos ||
         e.message.find("date outside") != std::string::npos;
}

void checkFileForms(const fdn::Value& value) {
  for (fdn::PlistFormat form : {fdn::PlistFormat::Binary, fdn::PlistFormat::Xml}) {
    auto bytes = fdn::serializePlist(value, form);
    if (!bytes) {
      if (!refusedForAKnownReason(bytes.error())) __builtin_trap();
      continue;
    }
    auto back = fdn::parsePlist(*bytes, "written");
    // The XML form keeps whole seconds; either form reads the second before
    // the epoch one second late.
    double slack = form == fdn::PlistFormat::Xml ? 2.0 : 1.0;
    if (!back || !fuzz::samePlist(*back, value, slack)) __builtin_trap();
  }
}

void checkObjects(const fdn::Value& value) {
  Ref<NSObject> object = fdn::objectFromPlist(value);
  auto back = fdn::plistFromObject(object.get());
  if (!back || !fuzz::samePlist(*back, value)) __builtin_trap();
}

void checkDefaults(std::string_view bytes, const fdn::Result<fdn::Value>& read) {
  writeRaw(fdn::toHost(kPrefsPath), bytes);
  auto defaults = make<NSUserDefaults>(kPrefsPath);
  const fdn::Dictionary* dict = read ? read->asDictionary() : nullptr;
  if (!dict) {
    if (!defaults->value("").isNull()) __builtin_trap();
    return;
  }
  for (const auto& [key, value] : *dict) {
    if (!fuzz::samePlist(defaults->value(key), value)) __builtin_trap();
    auto object = defaults->objectForKey(ns(key).get());
    auto back = fdn::plistFromObject(object.get());
    if (!back || !fuzz::samePlist(*back, value)) __builtin_trap();
    (void)defaults->boolForKey(ns(key).get());
    (void)defaults->integerForKey(ns(key).get());
    (void)defaults->stringForKey(ns(key).get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  useScratchDevice();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fdn::Result<fdn::Value> read = fdn::parsePlist(bytes, "fuzz.plist");
  if (!read) {
    if (read.error().message.rfind("fuzz.plist: ", 0) != 0) __builtin_trap();
  } else {
    checkFileForms(*read);
    checkObjects(*read);
  }
  checkDefaults(bytes, read);
  return 0;
}
