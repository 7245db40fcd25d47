// The platform's names for kinds of media, file types and export presets. Each
// is one string object that lives for the whole process; compare by content
// (isEqualToString), as the platform's callers do.
//
//   auto tracks = asset->tracksWithMediaType(AVMediaTypeVideo);
//
// Thread-safety: immutable; any thread.
#pragma once

class NSString;

/// "soun": sound tracks.
extern NSString* const AVMediaTypeAudio;
/// "vide": picture tracks.
extern NSString* const AVMediaTypeVideo;

/// "public.mpeg-4": the one output file type the exporter writes.
extern NSString* const AVFileTypeMPEG4;

/// Both presets copy every sample as it is: the exporter never re-encodes.
extern NSString* const AVAssetExportPresetHighestQuality;
extern NSString* const AVAssetExportPresetPassthrough;
