// Failures of the media classes: NSError values of AVFoundationErrorDomain whose
// description names the file (by its device path) and what was wrong with it.
//
//   if (session->status() == AVAssetExportSessionStatusFailed)
//     NSLog("%@", session->error().get());
//   // Error Domain=AVFoundationErrorDomain Code=-11823 "file already exists: /var/.../x.mp4"
//
// Thread-safety: constants.
#pragma once

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";

enum : long {
  /// Nothing more specific is known.
  AVErrorUnknown = -11800,
  /// There was not memory enough to read or write the media.
  AVErrorOutOfMemory = -11801,
  /// Writing the output failed (no such folder, no room, no permission).
  AVErrorExportFailed = -11820,
  /// Something is already at the output URL; the exporter never overwrites.
  AVErrorFileAlreadyExists = -11823,
  /// A source file holds no media that can be read.
  AVErrorFileFormatNotRecognized = -11828,
  /// A source file is cut short or damaged.
  AVErrorFileFailedToParse = -11829,
  /// A source file is not there (or the URL names no local file).
  AVErrorSourceFileNotFound = -11830,
  /// A track's codec cannot go into the output file type.
  AVErrorCodecNotSupported = -11834,
  /// The export was set up wrongly: no output URL, an unknown file type or
  /// preset, nothing to export.
  AVErrorInvalidExportSetup = -11838,
  /// An edit of a composition that cannot be made (no source track, an empty
  /// range, a track of another media type).
  AVErrorInvalidCompositionEdit = -11841,
  /// The export was cancelled.
  AVErrorOperationCancelled = -11847,
};
