// Who the host app is: the names the device, the tweaks' filters and the logs
// know it by. Everything that needs one of these reads it from here.
#pragma once

namespace host {

// The bundle id in the app's Info.plist; the tweaks' filters name it.
inline constexpr const char* kBundleId = "com.example.videohost";
// Its name on screen, in logs, of its executable and of its bundle folder (Host.app).
inline constexpr const char* kAppName = "Host";

}  // namespace host
