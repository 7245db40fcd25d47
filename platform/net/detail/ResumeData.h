// What a download task that was cut part-way leaves to be continued: the
// request, the file its body went to, how many bytes of it are there, where
// in the remote file they start and end, and the validator that proves a
// later reply is of the same version. Encoded as the task's resume data (an
// opaque NSData to its users).
//
// Thread-safety: values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net_detail {

struct ResumeData {
  std::string url;
  std::vector<std::pair<std::string, std::string>> fields;  // the request's, without Range and If-Range
  std::string validator;     // a strong ETag, else Last-Modified
  std::int64_t first = 0;    // the remote byte the body's first byte is
  std::int64_t last = -1;    // the remote byte the body ends with; -1: the end of the file
  std::int64_t held = 0;     // body bytes in the file
  std::string tempHostPath;
  std::string tempDevicePath;

  // The Range that asks for the rest.
  std::string rangeOfRest() const;
};

std::string encodeResumeData(const ResumeData& data);
std::optional<ResumeData> decodeResumeData(const std::string& text);

// The first and last byte a "bytes=a-b" or "bytes=a-" asks for (last -1 for
// the end); nullopt for anything else (a suffix, several ranges).
std::optional<std::pair<std::int64_t, std::int64_t>> parseRangeRequest(const std::string& value);
// The first and last byte of a 206's "bytes a-b/total"; nullopt otherwise.
std::optional<std::pair<std::int64_t, std::int64_t>> parseContentRangeSpan(const std::string& value);

}  // namespace net_detail
