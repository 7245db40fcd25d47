// Printable names of the engine's enumerations.
#include "av/engine/Error.h"
#include "av/engine/MediaInfo.h"

namespace av {

// There is no default case, so a compiler that checks enum switches can warn when a new code lacks
// a name. The results are string literals: callers may keep them and must not free them.
const char* errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::InvalidArgument: return "invalid argument";
    case ErrorCode::FileNotFound: return "file not found";
    case ErrorCode::NotMedia: return "not media";
    case ErrorCode::Truncated: return "truncated";
    case ErrorCode::UnsupportedCodec: return "unsupported codec";
    case ErrorCode::NoSuchTrack: return "no such track";
    case ErrorCode::OutputExists: return "output exists";
    case ErrorCode::WriteFailed: return "write failed";
    case ErrorCode::Cancelled: return "cancelled";
    case ErrorCode::OutOfMemory: return "out of memory";
    case ErrorCode::EngineUnavailable: return "engine unavailable";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "unknown";
}

const char* trackKindName(TrackKind kind) {
  switch (kind) {
    case TrackKind::Video: return "video";
    case TrackKind::Audio: return "audio";
    case TrackKind::Other: return "other";
  }
  return "other";
}

}  // namespace av
