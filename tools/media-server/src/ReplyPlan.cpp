/*
 * Works out the answer to one request as plain data, without doing any input or output. plan_reply
 * picks a base reply from the fault and the file facts, leaving file bodies to file_reply, then
 * appends the fault's extra headers, and last adds the timing, closing or status-line effects that
 * sit on top of the base reply. Headers and the byte counts to send are separate fields, so a
 * reply can announce one length and deliver another.
 */
#include "ReplyPlan.h"

#include <algorithm>

#include "media_server/ByteRange.h"

namespace media_server {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

ReplyPlan text_reply(int status, bool head, std::string text) {
  ReplyPlan plan;
  plan.status = status;
  // The length is read before text is moved away, and it is kept for HEAD too, which then
  // announces the body that GET would carry.
  plan.headers = {{"Content-Type", "text/plain"}, {"Content-Length", std::to_string(text.size())}};
  if (!head) plan.text_body = std::move(text);
  return plan;
}

ReplyPlan empty_reply(int status, Headers headers) {
  ReplyPlan plan;
  plan.status = status;
  plan.headers = std::move(headers);
  plan.headers.emplace_back("Content-Length", "0");
  return plan;
}

// The fault's byte figure, or half of `count` by default, never more than `count`.
std::int64_t fault_bytes(const Fault& fault, std::int64_t count) {
  return fault.bytes < 0 ? count / 2 : std::min(fault.bytes, count);
}

std::string content_range(std::int64_t first, std::int64_t last, std::int64_t size) {
  return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Without an If-Range there is no condition, so the range stands. A quoted value is compared with
// the ETag, anything else with Last-Modified, both as exact text: a date written in another form
// does not match, even for the same moment. A validator the file lacks can't match.
bool if_range_holds(std::optional<std::string_view> if_range, const FileFacts& file) {
  if (!if_range) return true;
  std::string_view v = trimmed(*if_range);
  if (v.starts_with("W/")) return false;
  if (v.starts_with("\"")) return !file.etag.empty() && v == file.etag;
  return !file.last_modified.empty() && v == file.last_modified;
}

// For these kinds file_reply never parses the Range header, so its text has no effect on the
// reply.
bool ranges_refused(const Fault& fault) {
  return fault.kind == FaultKind::IgnoreRange || fault.kind == FaultKind::NoRanges ||
         fault.kind == FaultKind::WholeOtherFile;
}

ReplyPlan file_reply(bool head, const FileFacts& file, std::optional<std::string_view> range, const Fault& fault,
                     std::optional<std::string_view> if_range) {
  bool whole = ranges_refused(fault) || (fault.honour_if_range && !if_range_holds(if_range, file));
  RangeRequest asked = whole ? RangeRequest{} : parse_range(range, file.size);
  if (asked.status == RangeStatus::Unsatisfiable) {
    // This leaves before Accept-Ranges and the validators are added and before any body fault
    // applies; only what plan_reply adds afterwards can still change it.
    return empty_reply(416, {{"Content-Range", "bytes */" + std::to_string(file.size)}});
  }
  bool partial = asked.status == RangeStatus::Satisfiable;
  // Both ends are inclusive, hence size - 1; an empty file gives 0 to -1.
  ByteRange span = partial ? asked.range : ByteRange{0, file.size - 1};
  std::int64_t count = span.length();
  // A claimed size shows up as the total in Content-Range and as the length in a HEAD reply. The
  // GET body and its Content-Length still follow the real count.
  std::int64_t claimed = fault.kind == FaultKind::ClaimedLength && fault.bytes >= 0 ? fault.bytes : file.size;

  ReplyPlan plan;
  plan.status = partial ? 206 : 200;
  plan.headers = {{"Content-Type", file.content_type}};
  if (fault.advertise_ranges) {
    plan.headers.emplace_back("Accept-Ranges", fault.kind == FaultKind::NoRanges ? "none" : "bytes");
  }
  if (fault.validators == Validators::Both && !file.etag.empty()) plan.headers.emplace_back("ETag", file.etag);
  if (fault.validators != Validators::None && !file.last_modified.empty()) {
    plan.headers.emplace_back("Last-Modified", file.last_modified);
  }
  if (partial && fault.kind != FaultKind::MissingContentRange) {
    // Only the header moves, by 1 unless the fault gives a figure: a span of 0-99 is labelled
    // 1-100, while file_offset stays at 0.
    std::int64_t shift = fault.kind == FaultKind::ShiftedContentRange ? (fault.bytes < 0 ? 1 : fault.bytes) : 0;
    plan.headers.emplace_back("Content-Range", content_range(span.first + shift, span.last + shift, claimed));
  }
  std::int64_t announced = count;
  if (fault.kind == FaultKind::ShortBody && count > 0) {
    // At least one byte is cut: for a count of 1 the default half is 0, which max lifts to 1,
    // leaving nothing. A count of 10 leaves 5. Content-Length and file_bytes both use the result,
    // so the reply is consistent in itself but shorter than its span.
    announced = count - std::max<std::int64_t>(1, fault_bytes(fault, count));
  }
  if (head && fault.head_length) {
    // An explicit HEAD length wins over the cases below, and a negative one means the header is
    // left out.
    if (*fault.head_length >= 0) plan.headers.emplace_back("Content-Length", std::to_string(*fault.head_length));
  } else if (head && fault.kind == FaultKind::ClaimedLength) {
    plan.headers.emplace_back("Content-Length", std::to_string(claimed));
  } else if (!(head && fault.kind == FaultKind::HeadNoContentLength)) {
    plan.headers.emplace_back("Content-Length", std::to_string(announced));
  }
  if (head) return plan;
  if (fault.kind == FaultKind::EndlessBody && partial) {
    // With no Content-Length, the end of the body is marked only by the connection closing, so
    // close has to be set along with it.
    std::erase_if(plan.headers, [](const auto& h) { return h.first == "Content-Length"; });
    plan.endless = true;
    plan.close = true;
  }

  plan.file_offset = span.first;
  plan.file_bytes = announced;
  if (fault.kind == FaultKind::LateClose && partial) {
    std::erase_if(plan.headers, [](const auto& h) { return h.first == "Content-Length"; });
    // The whole span is still sent; the stall comes after it, so the client has every byte but
    // waits for the close that would end the body.
    plan.end = ReplyPlan::End::Stall;
    plan.stall = fault.duration;
    plan.close = true;
  }
  if (fault.kind == FaultKind::DropConnection || fault.kind == FaultKind::Stall) {
    // Content-Length was already written from the full count, so the client sees a broken
    // transfer: of 1000 bytes announced, 500 are sent by default before the drop or stall.
    plan.file_bytes = fault_bytes(fault, count);
    plan.end = fault.kind == FaultKind::DropConnection ? ReplyPlan::End::Drop : ReplyPlan::End::Stall;
    plan.stall = fault.duration;
    plan.close = true;
  }
  return plan;
}

}  // namespace

// Names are compared with exact case and the first match wins. The view points into headers, so it
// is valid only while the plan lives and its headers stay unchanged.
std::optional<std::string_view> ReplyPlan::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return std::string_view(v);
  }
  return std::nullopt;
}

ReplyPlan plan_reply(std::string_view method, const FileFacts& file, std::optional<std::string_view> range,
                     const Fault& fault, std::optional<std::string_view> if_range) {
  bool head = method == "HEAD";
  ReplyPlan plan;
  // ServerError and Redirect answer without looking at file.found, so they apply to a path with no
  // file as well.
  switch (fault.kind) {
    case FaultKind::ServerError:
      plan = text_reply(fault.status, head, "fault: status " + std::to_string(fault.status) + "\n");
      if (!fault.retry_after.empty()) plan.headers.emplace_back("Retry-After", fault.retry_after);
      break;
    case FaultKind::Redirect:
      plan = empty_reply(302, {{"Location", fault.location}});
      break;
    case FaultKind::HeadRefused:
      plan = head ? empty_reply(405, {{"Allow", "GET"}}) : file_reply(head, file, range, fault, if_range);
      break;
    case FaultKind::HeadStatus:
      plan = head ? text_reply(fault.status, head, "") : file_reply(head, file, range, fault, if_range);
      break;
    default:
      if (!file.found) {
        int status = file.missing_status;
        plan = text_reply(status, head, std::to_string(status) + " " + std::string(reason_phrase(status)) + "\n");
      } else {
        plan = file_reply(head, file, range, fault, if_range);
      }
  }
  // These are appended, not merged: a field that repeats a name goes out as a second line, and
  // header() still returns the earlier one.
  for (const auto& field : fault.extra_headers) plan.headers.push_back(field);
  // These effects apply to the missing-file reply as well as to a file reply, since both come out
  // of the default case above.
  switch (fault.kind) {
    case FaultKind::Delay:
      plan.delay = fault.duration;
      break;
    case FaultKind::Trickle:
      plan.trickle = fault.duration;
      plan.close = true;
      break;
    case FaultKind::Interims:
      plan.interims = fault.duration;
      plan.close = true;
      break;
    case FaultKind::LongHeaderLine:
      // The default is 10 << 20, that is 10485760 characters in one header value.
      plan.headers.emplace_back("X-Long", std::string(static_cast<std::size_t>(fault.bytes < 0 ? 10 << 20 : fault.bytes), 'a'));
      break;
    case FaultKind::GarbageStatusLine:
      plan.status_line = "SPEAKS NO HTTP";
      plan.close = true;
      break;
    case FaultKind::Held:
      plan.held = true;
      break;
    default:
      break;
  }
  return plan;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

std::string content_type_for(std::string_view path) {
  // The match is case-sensitive, so "A.MP4" falls through to the generic type.
  auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
  if (ends(".mp4")) return "video/mp4";
  if (ends(".m4a")) return "audio/mp4";
  if (ends(".webm")) return "video/webm";
  if (ends(".txt")) return "text/plain";
  if (ends(".json")) return "application/json";
  return "application/octet-stream";
}

}  // namespace media_server
