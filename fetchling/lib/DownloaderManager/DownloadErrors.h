// The downloader's own failures, as NSError values of one domain. Each
// description says what failed: the address (only ever in its shown form,
// NSURL::shownText), the range, the file or the reply.
#pragma once

#include <string>

#include "foundation/NSError.h"

namespace qd {

inline constexpr const char* kDownloadErrorDomain = "QDFileMultiDownloadErrorDomain";

enum DownloadErrorCode : long {
  kDownloadErrorNoAddress = 1,     // no URL, or an object that is none
  kDownloadErrorProbeFailed = 2,   // the length probe failed in transport or was refused
  kDownloadErrorNoLength = 3,      // neither HEAD nor a ranged GET told the length
  kDownloadErrorRangeFailed = 4,   // a range failed every attempt
  kDownloadErrorFileFailed = 5,    // the output file could not be made, sized, written or closed
  kDownloadErrorBadStatus = 6,     // a reply outside 2xx
  kDownloadErrorMoveFailed = 7,    // the finished file could not be moved into place
  kDownloadErrorTransferFailed = 8, // a single-request transfer failed
  kDownloadErrorNoSpace = 9,       // the file is larger than the free space of its volume
  kDownloadErrorFileChanged = 10   // a reply of another version or total than the probe's
};

Ref<NSError> downloadError(DownloadErrorCode code, std::string description);
// description + ": " + the cause's own text; the cause's userInfo (the
// failing address of a transfer) is kept.
Ref<NSError> downloadError(DownloadErrorCode code, const std::string& description, NSError* cause);

}  // namespace qd
