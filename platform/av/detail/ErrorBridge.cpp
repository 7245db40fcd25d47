/*
 * Converts engine errors into errors of the platform's domain. toNSError picks the code with
 * codeFor and rewrites the message with withDevicePaths; callers that find a problem themselves go
 * straight to avError with their own code and text.
 */
#include "av/detail/ErrorBridge.h"

#include <algorithm>

#include "av/AVError.h"
#include "foundation/NSError.h"

namespace av::bridge {
namespace {

long codeFor(av::ErrorCode code) {
  // With no default label, a compiler that warns about unhandled enumerators can point out a new
  // ErrorCode; until it is mapped, the return after the switch reports it as unknown.
  switch (code) {
    case av::ErrorCode::InvalidArgument: return AVErrorInvalidExportSetup;
    case av::ErrorCode::FileNotFound: return AVErrorSourceFileNotFound;
    case av::ErrorCode::NotMedia: return AVErrorFileFormatNotRecognized;
    case av::ErrorCode::Truncated: return AVErrorFileFailedToParse;
    case av::ErrorCode::UnsupportedCodec: return AVErrorCodecNotSupported;
    case av::ErrorCode::NoSuchTrack: return AVErrorInvalidCompositionEdit;
    case av::ErrorCode::OutputExists: return AVErrorFileAlreadyExists;
    case av::ErrorCode::WriteFailed: return AVErrorExportFailed;
    case av::ErrorCode::Cancelled: return AVErrorOperationCancelled;
    case av::ErrorCode::OutOfMemory: return AVErrorOutOfMemory;
    case av::ErrorCode::EngineUnavailable: return AVErrorUnknown;
  }
  return AVErrorUnknown;
}

}  // namespace

Ref<NSError> avError(long code, const std::string& description) {
  return NSError::errorWithDomain(AVFoundationErrorDomain, code, description);
}

std::string withDevicePaths(std::string text, const PathNames& names) {
  // Longest first, so a path is never half-replaced through a shorter one it starts with.
  PathNames order = names;
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [host, device] : order) {
    // An empty host path would match again after each insertion and the loop below would never
    // end. An equal pair has nothing to change.
    if (host.empty() || host == device) continue;
    // The search resumes after the inserted text, so a device path that contains its host path is
    // not expanded again: with "/a" shown as "/data/a", "open /a" becomes "open /data/a" and stops
    // there.
    for (size_t at = text.find(host); at != std::string::npos; at = text.find(host, at + device.size()))
      text.replace(at, host.size(), device);
  }
  return text;
}

Ref<NSError> toNSError(const av::Error& error, const PathNames& names) {
  return avError(codeFor(error.code), withDevicePaths(error.message, names));
}

}  // namespace av::bridge
