/*
 * Builds engine errors from libav status codes, with libavMessage() falling back to the bare
 * number when libav has no text for it.
 */
#include "av/engine/detail/LibavError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace av::detail {

std::string libavMessage(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(status, text, sizeof text) < 0) return "error " + std::to_string(status);
  return text;
}

Error libavError(ErrorCode code, const std::string& what, int status) {
  return Error{code, what + ": " + libavMessage(status)};
}

}  // namespace av::detail
