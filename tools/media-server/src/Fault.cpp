/*
 * Turns a fault description, built in code or read from a request's query string, into a Fault
 * value, and decides whether such a fault concerns a given request method. The builder functions
 * start from a default Fault and fill in the fields their kind uses, while parse_fault_query does
 * the same from text and reports bad input as an error string. Both leave counting to the caller:
 * `after` and `times` are only stored here. A Fault of kind None can still matter, because its
 * switches for validators, ranges and headers change replies on their own.
 */
#include "media_server/Fault.h"

#include <array>
#include <utility>

#include "Number.h"
#include "Query.h"

namespace media_server {

namespace {

// Read both ways: parse_fault_query looks up a kind by name and to_string a name by kind, so names
// and kinds must each stay unique. None has no row. A new row needs the array size raised with it,
// or the code does not compile.
constexpr std::array<std::pair<std::string_view, FaultKind>, 23> kNames{{
    {"ignore-range", FaultKind::IgnoreRange},
    {"shift-range", FaultKind::ShiftedContentRange},
    {"no-content-range", FaultKind::MissingContentRange},
    {"short", FaultKind::ShortBody},
    {"drop", FaultKind::DropConnection},
    {"stall", FaultKind::Stall},
    {"status", FaultKind::ServerError},
    {"head-no-length", FaultKind::HeadNoContentLength},
    {"head-refused", FaultKind::HeadRefused},
    {"redirect", FaultKind::Redirect},
    {"delay", FaultKind::Delay},
    {"claim", FaultKind::ClaimedLength},
    {"no-ranges", FaultKind::NoRanges},
    {"head-status", FaultKind::HeadStatus},
    {"replace-after-head", FaultKind::ReplaceAfterHead},
    {"endless", FaultKind::EndlessBody},
    {"late-close", FaultKind::LateClose},
    {"trickle", FaultKind::Trickle},
    {"interims", FaultKind::Interims},
    {"long-header", FaultKind::LongHeaderLine},
    {"garbage-status", FaultKind::GarbageStatusLine},
    {"held", FaultKind::Held},
    {"other-file", FaultKind::WholeOtherFile},
}};

// Under the Natural scope these kinds strike GET only. A kind listed neither here nor in
// is_head_fault, such as Redirect or Delay, strikes whatever the method, so a new kind lands in
// that group unless it is added to one of the two.
bool is_body_fault(FaultKind kind) {
  switch (kind) {
    case FaultKind::IgnoreRange:
    case FaultKind::WholeOtherFile:
    case FaultKind::NoRanges:
    case FaultKind::EndlessBody:
    case FaultKind::LateClose:
    case FaultKind::ShiftedContentRange:
    case FaultKind::MissingContentRange:
    case FaultKind::ShortBody:
    case FaultKind::DropConnection:
    case FaultKind::Stall:
      return true;
    default:
      return false;
  }
}

bool is_head_fault(FaultKind kind) {
  return kind == FaultKind::HeadNoContentLength || kind == FaultKind::HeadRefused ||
         kind == FaultKind::HeadStatus || kind == FaultKind::ReplaceAfterHead;
}

// The switches that shape replies whatever the kind.
bool changes_replies(const Fault& fault) {
  // parse_fault_query relies on a default Fault giving false here, to tell a query without
  // switches from one that has them.
  return fault.validators != Validators::Both || !fault.honour_if_range || fault.head_length.has_value() ||
         !fault.extra_headers.empty() || !fault.advertise_ranges;
}

}  // namespace

Fault fault_of(FaultKind kind) {
  Fault f;
  f.kind = kind;
  return f;
}

Fault drop_after(std::int64_t bytes) {
  Fault f = fault_of(FaultKind::DropConnection);
  f.bytes = bytes;
  return f;
}

Fault stall_after(std::int64_t bytes, std::chrono::milliseconds duration) {
  Fault f = fault_of(FaultKind::Stall);
  f.bytes = bytes;
  f.duration = duration;
  return f;
}

Fault server_error(int status, int times) {
  Fault f = fault_of(FaultKind::ServerError);
  f.status = status;
  f.times = times;
  return f;
}

Fault redirect_to(std::string location) {
  Fault f = fault_of(FaultKind::Redirect);
  f.location = std::move(location);
  return f;
}

Fault delay_by(std::chrono::milliseconds duration) {
  Fault f = fault_of(FaultKind::Delay);
  f.duration = duration;
  return f;
}

Fault claimed_length(std::int64_t bytes) {
  Fault f = fault_of(FaultKind::ClaimedLength);
  f.bytes = bytes;
  return f;
}

Fault head_status(int status) {
  Fault f = fault_of(FaultKind::HeadStatus);
  f.status = status;
  return f;
}

// The replacement's name travels in `location`, and `times` of 1 makes the fault spent after its
// first strike, which under the Natural scope is a HEAD.
Fault replace_after_head(std::string replacement) {
  Fault f = fault_of(FaultKind::ReplaceAfterHead);
  f.location = std::move(replacement);
  f.times = 1;
  return f;
}

Fault whole_other_file(std::string name) {
  Fault f = fault_of(FaultKind::WholeOtherFile);
  f.location = std::move(name);
  return f;
}

// Takes the fault by value and hands it back, so the modifiers nest around a builder. With n = 2
// the first two matching requests are served normally and the third is the first struck.
Fault after_first(Fault fault, int n) {
  fault.after = n;
  return fault;
}

// A negative n means no limit when the registry counts strikes; 0 means the fault is spent from
// the start.
Fault first_times(Fault fault, int n) {
  fault.times = n;
  return fault;
}

Fault only_on(Fault fault, FaultScope scope) {
  fault.scope = scope;
  return fault;
}

Fault trickle_every(std::chrono::milliseconds interval) {
  Fault f = fault_of(FaultKind::Trickle);
  f.duration = interval;
  return f;
}

Fault interims_every(std::chrono::milliseconds interval) {
  Fault f = fault_of(FaultKind::Interims);
  f.duration = interval;
  return f;
}

// The view points at string literals, so it stays valid for the whole run.
std::string_view to_string(FaultKind kind) {
  if (kind == FaultKind::None) return "none";
  for (const auto& [name, k] : kNames) {
    if (k == kind) return name;
  }
  return "unknown";
}

bool fault_applies(const Fault& fault, std::string_view method) {
  // Kind None alone is no reason to stop: the fault still applies if one of its switches differs
  // from the default.
  if (fault.kind == FaultKind::None && !changes_replies(fault)) return false;
  switch (fault.scope) {
    case FaultScope::Any: return true;
    case FaultScope::Get: return method == "GET";
    case FaultScope::Head: return method == "HEAD";
    case FaultScope::Natural: break;
  }
  // Reached only for the Natural scope, where bare switches apply to any method.
  if (fault.kind == FaultKind::None) return true;
  if (is_body_fault(fault.kind)) return method == "GET";
  if (is_head_fault(fault.kind)) return method == "HEAD";
  return true;
}

// Has three outcomes: a fault, an error text without a fault, or neither when the query asks for
// nothing. Parameters such as bytes= without fault= or an effective switch fall in the last group
// and are ignored.
FaultParse parse_fault_query(std::string_view query) {
  QueryParams params = parse_query(query);
  auto kind_name = params.get("fault");
  Fault fault;
  if (auto v = params.get("validators")) {
    if (*v == "none") {
      fault.validators = Validators::None;
    } else if (*v == "last-modified") {
      fault.validators = Validators::LastModifiedOnly;
    } else {
      return {std::nullopt, "validators= takes none or last-modified"};
    }
  }
  // Any value but "ignore" keeps If-Range honoured and is not an error.
  if (auto v = params.get("if-range")) fault.honour_if_range = *v != "ignore";
  if (auto length = params.get("head-length")) {
    auto value = parse_count(*length);
    if (*length != "none" && !value) return {std::nullopt, "head-length= takes none or a number"};
    // "none" is stored as -1, which keeps it apart from an absent parameter, where head_length
    // stays empty.
    fault.head_length = value ? *value : -1;
  }
  // Switches work without fault=: "validators=none" alone yields a fault of kind None that still
  // changes replies.
  bool flags_only = !kind_name && changes_replies(fault);
  if (!kind_name && !flags_only) return {};
  for (const auto& [name, kind] : kNames) {
    if (kind_name && name == *kind_name) fault.kind = kind;
  }
  // A name missing from the table leaves the kind at None, so "fault=none" is refused as unknown
  // too.
  if (!flags_only && fault.kind == FaultKind::None) return {std::nullopt, "unknown fault '" + *kind_name + "'"};

  // Gives an empty string both when the key is absent and when its value was applied; only a value
  // that parse_count rejects gives a message.
  auto number = [&](const char* key, auto apply) -> std::string {
    auto text = params.get(key);
    if (!text) return {};
    auto value = parse_count(*text);
    if (!value) return std::string("bad number for ") + key + ": '" + *text + "'";
    apply(*value);
    return {};
  };
  // The whole list is evaluated in order before the loop starts, so with several bad numbers the
  // first in this order is the one reported.
  for (std::string error : {
           number("bytes", [&](std::int64_t v) { fault.bytes = v; }),
           number("code", [&](std::int64_t v) { fault.status = static_cast<int>(v); }),
           number("ms", [&](std::int64_t v) { fault.duration = std::chrono::milliseconds(v); }),
           number("times", [&](std::int64_t v) { fault.times = static_cast<int>(v); }),
           number("after", [&](std::int64_t v) { fault.after = static_cast<int>(v); }),
       }) {
    if (!error.empty()) return {std::nullopt, error};
  }
  // Checked whatever the kind, so a bad code= is refused even for a fault that sends no status of
  // its own.
  if (fault.status < 100 || fault.status > 599) return {std::nullopt, "status code out of range"};
  if (auto to = params.get("to")) fault.location = *to;
  if (auto after = params.get("retry-after")) fault.retry_after = *after;
  if (fault.kind == FaultKind::Redirect && fault.location.empty()) return {std::nullopt, "redirect needs to="};
  if (fault.kind == FaultKind::WholeOtherFile && fault.location.empty()) return {std::nullopt, "other-file needs to="};
  // Without only= the scope keeps its default; a named scope overrides the split by kind in
  // fault_applies.
  if (auto only = params.get("only")) {
    if (*only == "GET") {
      fault.scope = FaultScope::Get;
    } else if (*only == "HEAD") {
      fault.scope = FaultScope::Head;
    } else if (*only == "any") {
      fault.scope = FaultScope::Any;
    } else {
      return {std::nullopt, "only= takes GET, HEAD or any"};
    }
  }
  return {std::move(fault), {}};
}

}  // namespace media_server
