// The app's standard folders, as device paths.
//
//   auto dirs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, YES);
//   Ref<NSString> documents = refCast<NSString>(dirs->lastObject());
//   // "/var/mobile/Containers/Data/Application/<id>/Documents"
//
// The user domain's home is the app's data container (NSHomeDirectory()); with
// expandTilde off its folders read "~/Documents" and so on. The local domain
// is rooted at "/", the system domain at "/System"; the network domain holds
// nothing. Several domains give their folders in the order user, local,
// network, system; a folder kind a domain lacks is left out.
//
// Thread-safety: pure functions of the device layout.
#pragma once

#include "runtime/ClassDef.h"

class NSArray;
class NSString;

using NSSearchPathDirectory = unsigned long;
inline constexpr NSSearchPathDirectory NSApplicationDirectory = 1;
inline constexpr NSSearchPathDirectory NSLibraryDirectory = 5;
inline constexpr NSSearchPathDirectory NSDocumentationDirectory = 8;
inline constexpr NSSearchPathDirectory NSDocumentDirectory = 9;
inline constexpr NSSearchPathDirectory NSAutosavedInformationDirectory = 11;
inline constexpr NSSearchPathDirectory NSDesktopDirectory = 12;
inline constexpr NSSearchPathDirectory NSCachesDirectory = 13;
inline constexpr NSSearchPathDirectory NSApplicationSupportDirectory = 14;
inline constexpr NSSearchPathDirectory NSDownloadsDirectory = 15;

using NSSearchPathDomainMask = unsigned long;
inline constexpr NSSearchPathDomainMask NSUserDomainMask = 1;
inline constexpr NSSearchPathDomainMask NSLocalDomainMask = 2;
inline constexpr NSSearchPathDomainMask NSNetworkDomainMask = 4;
inline constexpr NSSearchPathDomainMask NSSystemDomainMask = 8;
inline constexpr NSSearchPathDomainMask NSAllDomainsMask = 0x0ffff;

/// An NSArray of NSString paths; empty when no domain has the folder.
Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                 NSSearchPathDomainMask domains, BOOL expandTilde);

/// The app's data container.
Ref<NSString> NSHomeDirectory();
/// The app's tmp folder, with a trailing slash as the platform gives it.
Ref<NSString> NSTemporaryDirectory();
