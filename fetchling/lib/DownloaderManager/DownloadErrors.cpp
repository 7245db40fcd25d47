/*
 * Builds the downloader's NSError values, folding an underlying error into the text when there is
 * one.
 */
#include "DownloadErrors.h"

namespace qd {

Ref<NSError> downloadError(DownloadErrorCode code, std::string description) {
  return NSError::errorWithDomain(kDownloadErrorDomain, code, std::move(description));
}

Ref<NSError> downloadError(DownloadErrorCode code, const std::string& description, NSError* cause) {
  if (!cause) return downloadError(code, description);
  // For "save failed" caused by "disk full" of domain D, code 5, the text becomes "save failed:
  // disk full (D 5)".
  return NSError::errorWithDomain(kDownloadErrorDomain, code,
                                 description + ": " + cause->text() + " (" + cause->domainText() + " " +
                                     std::to_string(cause->code()) + ")",
                                 cause->userInfo());
}

}  // namespace qd
