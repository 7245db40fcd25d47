/*
 * Keeps how far a download has come in a small text file beside the partial file, and reads it
 * back for a resume. encodeResumeState writes named lines closed by a checksum; decodeResumeState
 * reads three versions of them and gives a reason when it refuses one. Two sets of ranges travel
 * together, those written and those flushed, and takenUpOn picks between them by a token for the
 * boot and mount. ResumeStateFile puts a lock, a rising sequence number and a removed flag around
 * the file, so a late save through it cannot undo a newer one or a removal.
 */
#include "ResumeState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>

#include "LandedMarks.h"
#include "foundation/LogRedaction.h"
#include "foundation/core/DevicePath.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/core/Files.h"

namespace qd {

namespace {

constexpr std::string_view kFirstLine = "fetchling download state 3";
// Version 2 names only flushed ranges; version 1 whole ranges only.
constexpr std::string_view kSecondVersionLine = "fetchling download state 2";
constexpr std::string_view kFirstVersionLine = "fetchling download state 1";
constexpr std::string_view kSuffix = ".resume";
// Far above what any plan of written runs takes; a larger file is not ours.
constexpr std::uintmax_t kLargestStateFile = 1u << 20;

// The result is stored in files, so the constants and the order of xor and multiply must stay as
// they are; otherwise states already on disk fail their check.
std::uint64_t checksum(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Zero-padded to 16 digits, since decodeResumeState refuses a check of another length: 0xab
// becomes "00000000000000ab". The 17th char is for the terminator.
std::string hex(std::uint64_t value) {
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value));
  return out;
}

// The loop reads unsigned chars so that bytes from 0x80 up, as in UTF-8 text, pass instead of
// comparing as negative. Newline and tab are refused.
bool printable(std::string_view value) {
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Takes the text only when all of it is one unsigned number that fits T: "", "+5", "-5", "12a" and
// an overflowing value give nullopt. In base 16 a "0x" prefix fails too, as parsing stops at the
// x.
template <class T>
std::optional<T> wholeNumber(std::string_view s, int base = 10) {
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Runs {0,4} and {7,7} become "0-4 7"; no runs give an empty text, which parseRuns reads back as
// none.
std::string runsText(const std::vector<IndexRun>& runs) {
  std::string out;
  for (const auto& r : runs) {
    if (!out.empty()) out += ' ';
    out += std::to_string(r.first);
    if (r.last != r.first) out += '-' + std::to_string(r.last);
  }
  return out;
}

// Runs in ascending order, apart from each other, below `count`.
std::optional<std::vector<IndexRun>> parseRuns(std::string_view text, long long count) {
  std::vector<IndexRun> runs;
  while (!text.empty()) {
    auto space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    auto dash = word.find('-');
    auto first = wholeNumber<std::size_t>(word.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : wholeNumber<std::size_t>(word.substr(dash + 1));
    if (!first || !last || *last < *first || static_cast<long long>(*last) >= count) return std::nullopt;
    // Neighbouring runs must have been merged: "0-4 6" is accepted, "0-4 5" is refused, as is a
    // run that overlaps or goes backwards.
    if (!runs.empty() && *first <= runs.back().last + 1) return std::nullopt;
    runs.push_back({*first, *last});
  }
  return runs;
}

std::string partialText(const std::vector<PartialRange>& partial) {
  std::string out;
  for (const auto& p : partial) {
    if (!out.empty()) out += ' ';
    out += std::to_string(p.index) + ':' + std::to_string(p.bytes);
  }
  return out;
}

bool withinRuns(std::size_t index, const std::vector<IndexRun>& runs) {
  for (const auto& r : runs) {
    if (index >= r.first && index <= r.last) return true;
  }
  return false;
}

// Ranges begun, ascending, each within the plan of `total` bytes, outside the
// written runs, holding more than none and fewer than all of its bytes.
std::optional<std::vector<PartialRange>> parsePartial(std::string_view text, long long total, long long rangeSize,
                                                      const std::vector<IndexRun>& written) {
  std::vector<PartialRange> partial;
  const long long count = rangeCount(total, rangeSize);
  while (!text.empty()) {
    auto space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    auto colon = word.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto index = wholeNumber<std::size_t>(word.substr(0, colon));
    auto bytes = wholeNumber<long long>(word.substr(colon + 1));
    if (!index || !bytes || static_cast<long long>(*index) >= count || withinRuns(*index, written)) return std::nullopt;
    // Strictly rising, so an index named twice is refused as well.
    if (!partial.empty() && *index <= partial.back().index) return std::nullopt;
    // The length is asked of the plan rather than taken as rangeSize, because the last range can
    // be shorter.
    long long length = rangeAt(total, static_cast<long long>(*index), rangeSize).length();
    if (*bytes < 1 || *bytes >= length) return std::nullopt;
    partial.push_back({*index, *bytes});
  }
  return partial;
}

// A bare file name has no parent path; "." stands for its folder, since systemToken could not look
// up an empty path.
std::string parentFolder(const std::string& hostPath) {
  std::string folder = std::filesystem::path(hostPath).parent_path().string();
  return folder.empty() ? "." : folder;
}

std::string differs(const char* what, const std::string& held, const std::string& now) {
  return std::string(what) + " was '" + held + "' and is '" + now + "' now";
}

}  // namespace

// Addresses are stored and compared in this form, so two that shownAddress renders alike count as
// the same address.
std::string stateAddress(std::string_view address) { return fdn::shownAddress(address); }

// Returns "" when the pieces held may be continued, otherwise the first difference found, worded
// for a message. The validators come first: without proof on both sides, equal addresses and
// lengths say nothing about the content.
std::string ResumeIdentity::mismatch(const ResumeIdentity& now) const {
  if (!validators.proveSameFile() || !now.validators.proveSameFile()) {
    return "the server names no validator (ETag or Last-Modified) that proves the file is the same";
  }
  if (std::string held = stateAddress(address), asked = stateAddress(now.address); held != asked) {
    return differs("the address", held, asked);
  }
  if (total != now.total) return differs("the length", std::to_string(total), std::to_string(now.total));
  // Ranges are stored by index, and an index stands for other bytes once the range size differs,
  // so the held runs would point at the wrong places.
  if (rangeSize != now.rangeSize) {
    return differs("the range size", std::to_string(rangeSize), std::to_string(now.rangeSize));
  }
  // An ETag either side has must be the same on both. A date is compared
  // when both hold it: one too recent to be strong when the state was
  // written may be strong now, and says nothing against the pieces.
  if (validators.etag != now.validators.etag) return differs("the ETag", validators.etag, now.validators.etag);
  bool datesHeld = !validators.lastModified.empty() && !now.validators.lastModified.empty();
  if (datesHeld && validators.lastModified != now.validators.lastModified) {
    return differs("Last-Modified", validators.lastModified, now.validators.lastModified);
  }
  // The ETags are equal by now, so an empty one means neither side has any. Without a date on both
  // sides nothing has been compared that ties the pieces to this file.
  if (validators.etag.empty() && !datesHeld) {
    return "the server names no validator (ETag or Last-Modified) that proves the file is the same";
  }
  return "";
}

std::string encodeResumeState(const ResumeState& state) {
  const ResumeIdentity& id = state.identity;
  // Each field is one line, so a newline inside a value would start a field of its own. The empty
  // result tells save that the state cannot be written.
  if (!printable(id.address) || !printable(id.validators.etag) || !printable(id.validators.lastModified)) return "";
  std::string body = std::string(kFirstLine) + "\n";
  body += "address " + stateAddress(id.address) + "\n";
  body += "total " + std::to_string(id.total) + "\n";
  body += "range-size " + std::to_string(id.rangeSize) + "\n";
  body += "etag " + id.validators.etag + "\n";
  body += "last-modified " + id.validators.lastModified + "\n";
  body += "written " + runsText(state.written) + "\n";
  body += "partial " + partialText(state.partial) + "\n";
  body += "flushed-written " + runsText(state.flushed.written) + "\n";
  body += "flushed-partial " + partialText(state.flushed.partial) + "\n";
  body += "system " + state.system + "\n";
  // The checksum covers the body with its last newline, the same bytes decodeResumeState cuts off
  // in front of "check ".
  return body + "check " + hex(checksum(body)) + "\n";
}

namespace {

// The version of a state's text, 0 when it is none.
int versionOf(std::string_view text) {
  // Counts down along the list, so the lines must stay ordered from newest to oldest. The newline
  // is part of the test, or a first line ending in "state 30" would pass for version 3.
  int version = 3;
  for (std::string_view line : {kFirstLine, kSecondVersionLine, kFirstVersionLine}) {
    if (text.starts_with(line) && text.substr(line.size()).starts_with("\n")) return version;
    --version;
  }
  return 0;
}

// The fields each version holds, in the order it writes them.
std::vector<std::string_view> fieldsOf(int version) {
  // decodeResumeState demands exactly these names, so a field added to the encoder needs a new
  // version here and a first line of its own; otherwise states already saved are refused.
  std::vector<std::string_view> names{"address", "total", "range-size", "etag", "last-modified", "written"};
  if (version >= 2) names.push_back("partial");
  if (version >= 3) names.insert(names.end(), {"flushed-written", "flushed-partial", "system"});
  return names;
}

// The runs are parsed first because a begun range must lie outside them. Version 3 passes through
// here twice, once for the held and once for the flushed ranges, and each pair is checked only
// against itself.
std::optional<HeldRanges> parseHeld(std::string_view written, std::string_view partial, long long total,
                                    long long rangeSize) {
  auto runs = parseRuns(written, rangeCount(total, rangeSize));
  if (!runs) return std::nullopt;
  auto begun = parsePartial(partial, total, rangeSize, *runs);
  if (!begun) return std::nullopt;
  return HeldRanges{std::move(*runs), std::move(*begun)};
}

}  // namespace

DecodedState decodeResumeState(std::string_view text) {
  auto bad = [](std::string why) { return DecodedState{std::nullopt, std::move(why)}; };
  // The last match is taken, since a value such as the address may contain "check " itself. It
  // must also start a line, which is tested below.
  auto checkAt = text.rfind("check ");
  const int version = versionOf(text);
  if (version == 0) return bad("it is not a download state file");
  if (checkAt == std::string_view::npos || !text.ends_with("\n") || (checkAt > 0 && text[checkAt - 1] != '\n')) {
    return bad("it has no checksum (cut short?)");
  }
  std::string_view body = text.substr(0, checkAt);
  // Leaves out the 6 characters of "check " and the final newline. The tests above make sure both
  // are there, so the subtraction cannot wrap below zero.
  std::string_view check = text.substr(checkAt + 6, text.size() - checkAt - 7);
  auto stated = wholeNumber<std::uint64_t>(check, 16);
  if (check.size() != 16 || !stated || *stated != checksum(body)) return bad("its checksum does not match");

  std::map<std::string, std::string, std::less<>> fields;
  // Skips the first line, which versionOf has already read. What remains ends in a newline,
  // because the check line had to begin a line, so the search for a line's end in the loop always
  // finds one.
  std::string_view rest = body.substr(body.find('\n') + 1);
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    // Only the first space separates: "written 0-4 7" has the value "0-4 7". The encoder writes
    // the space even before an empty value, so "etag " is a valid line.
    auto space = line.find(' ');
    if (space == std::string_view::npos) return bad("a line has no value");
    if (!fields.emplace(std::string(line.substr(0, space)), std::string(line.substr(space + 1))).second) {
      return bad("a field appears twice");
    }
  }
  const auto names = fieldsOf(version);
  for (std::string_view name : names) {
    if (!fields.contains(name)) return bad("it has no " + std::string(name));
  }
  // Every known name is present by now, so a different count can only mean an extra field.
  if (fields.size() != names.size()) return bad("it has a field this version does not know");

  ResumeState state;
  state.identity.address = stateAddress(fields["address"]);
  // A date is kept only when it was strong (FileValidators::strongOnly).
  state.identity.validators = {fields["etag"], fields["last-modified"], !fields["last-modified"].empty()};
  auto total = wholeNumber<long long>(fields["total"]);
  auto rangeSize = wholeNumber<long long>(fields["range-size"]);
  // Both must be at least 1 before parseHeld lays out the plan from them.
  if (!total || *total < 1 || !rangeSize || *rangeSize < 1) return bad("its length or range size is not a number");
  state.identity.total = *total;
  state.identity.rangeSize = *rangeSize;
  // Version 1 has no "partial" field; operator[] then yields an empty text and so no begun ranges.
  // It adds an entry to the map, which is harmless only after the count of fields was checked.
  auto held = parseHeld(fields["written"], fields["partial"], *total, *rangeSize);
  if (!held) return bad("its ranges are not ranges of the file");
  state.written = std::move(held->written);
  state.partial = std::move(held->partial);
  state.flushed = state.held();  // before version 3 nothing was named before it was flushed
  // Older versions leave system empty, so takenUpOn goes back to the flushed ranges, which for
  // them equal the held ones: nothing is lost.
  if (version >= 3) {
    auto flushed = parseHeld(fields["flushed-written"], fields["flushed-partial"], *total, *rangeSize);
    if (!flushed) return bad("its flushed ranges are not ranges of the file");
    state.flushed = std::move(*flushed);
    state.system = fields["system"];
  }
  return {std::move(state), ""};
}

// Builds "<boot id> u<mount id>", or "m" with the older kind of id. Bytes written but not flushed
// can be counted on only while the same boot and mount last. When any part cannot be learned the
// token is "", which takenUpOn treats as another system.
std::string systemToken(const std::string& hostFolder) {
  auto boot = fdn::readWholeFile("/proc/sys/kernel/random/boot_id");
  if (!boot || boot.value().empty()) return "";
  std::string token = boot.value();
  if (token.back() == '\n') token.pop_back();
  // A mount's unique id is never given to another mount; the older id may
  // be, once the first is gone, so it is told apart by its letter.
  constexpr unsigned kUniqueMountId = 0x4000;  // STATX_MNT_ID_UNIQUE, Linux 6.8
  struct statx st {};
  if (::statx(AT_FDCWD, hostFolder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID | kUniqueMountId, &st) != 0) return "";
  // The mask tells which id the kernel filled in; one that does not know the unique id leaves its
  // bit unset, and the older id is tried next.
  if (st.stx_mask & kUniqueMountId) return token + " u" + std::to_string(st.stx_mnt_id);
  if (st.stx_mask & STATX_MNT_ID) return token + " m" + std::to_string(st.stx_mnt_id);
  return "";
}

// With 0-9 written and 0-6 flushed, the same system keeps 0-9; another one, or a state without a
// token, keeps 0-6, and 7-9 count as not held.
ResumeState takenUpOn(ResumeState state, std::string_view system) {
  if (state.system.empty() || state.system != system) {
    state.written = state.flushed.written;
    state.partial = state.flushed.partial;
  }
  return state;
}

std::string resumeStatePath(const std::string& partialDevicePath) { return partialDevicePath + std::string(kSuffix); }

void removeResumeState(const std::string& partialDevicePath) { ResumeStateFile(partialDevicePath).remove(); }

// The path is built from the member, as the parameter has been moved from by then. This relies on
// partialDevicePath_ being declared before devicePath_.
ResumeStateFile::ResumeStateFile(std::string partialDevicePath)
    : partialDevicePath_(std::move(partialDevicePath)), devicePath_(resumeStatePath(partialDevicePath_)) {}

// An absent file gives a default LoadedState without an error; anything else that goes wrong is
// reported as a file that exists, with the reason. O_NONBLOCK keeps the open from waiting on a
// named pipe, which the regular-file test then refuses.
LoadedState loadResumeStateAt(const std::string& hostPath) {
  // Never through a link, and only a file of this user's: a state that
  // someone else put here would steer where the pieces are written.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return {};
  struct stat st {};
  bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  if (!ours || static_cast<std::uintmax_t>(st.st_size) > kLargestStateFile) {
    if (fd >= 0) ::close(fd);
    return {std::nullopt, true, ours ? "it is not a download state file" : "it is not a regular file of this user's"};
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // A read may return less than asked or be interrupted by a signal. If the file has become
  // shorter since fstat, read returns 0, the loop ends and the size test below refuses it.
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != bytes.size()) return {std::nullopt, true, "it could not be read"};
  DecodedState decoded = decodeResumeState(bytes);
  bool here = false;
  if (decoded.state) {
    std::string system = systemToken(parentFolder(hostPath));
    // Two empty tokens do not count as the same system, since an unknown boot or mount proves
    // nothing.
    here = !system.empty() && decoded.state->system == system;
    decoded.state = takenUpOn(std::move(*decoded.state), system);
  }
  return {std::move(decoded.state), true, std::move(decoded.error), here};
}

std::string stateAddress(NSURL* url) { return url ? stateAddress(url->text()) : ""; }

// The loaded address is in the form stateAddress gives, and `address` is compared with it as
// passed in.
bool stateNamesAddress(const std::string& partialHostPath, const std::string& address) {
  LoadedState loaded = loadResumeStateAt(resumeStatePath(partialHostPath));
  return loaded.state && loaded.state->identity.address == address;
}

// With anyAddress a readable state is enough and url may be null; otherwise a null url never
// matches.
bool heldForResume(const std::string& partialDevicePath, NSURL* url, bool anyAddress) {
  LoadedState loaded = loadResumeStateAt(fdn::toHost(resumeStatePath(partialDevicePath)));
  return loaded.state && (anyAddress || (url && loaded.state->identity.address == stateAddress(url)));
}

LoadedState ResumeStateFile::load() const { return loadResumeStateAt(fdn::toHost(devicePath_)); }

// Looks up the folder of the state file, just as loadResumeStateAt does, so a token saved from
// here can match on the next load.
std::string ResumeStateFile::system() const { return systemToken(parentFolder(fdn::toHost(devicePath_))); }

// Returns "" both after a write and when there is nothing to do: after a removal, or when a newer
// state is already saved. If save 6 finishes before save 5 gets the lock, 5 is dropped.
std::string ResumeStateFile::save(std::uint64_t sequence, const ResumeState& state) {
  std::string text = encodeResumeState(state);
  std::lock_guard hold(lock_);
  if (removed_ || sequence <= savedSequence_) return "";
  if (text.empty()) return "the address or a validator cannot be written in a state file";
  // Bytes just flushed are worth a flushed state: a power cut keeps them.
  // The rest a kill cannot tear, and this system's own write-back keeps.
  auto sync = state.flushed == savedFlushed_ ? fdn::FileSync::Later : fdn::FileSync::Now;
  if (auto written = fdn::writeFileAtomically(fdn::toHost(devicePath_), text, sync); !written) {
    return written.error().message;
  }
  // Noted only after the write succeeded, so a failed save can be tried again with the same
  // sequence, and flushed ranges not yet on disk still call for a flushed state.
  savedSequence_ = sequence;
  savedFlushed_ = state.flushed;
  return "";
}

// Deletes the state, the landed marks and leftovers of writes, but leaves removed_ alone: a later
// save with a higher sequence creates the file again.
void ResumeStateFile::discard() {
  std::lock_guard hold(lock_);
  ::unlink(fdn::toHost(devicePath_).c_str());
  ::unlink(landedMarksPath(fdn::toHost(partialDevicePath_)).c_str());
  removeLeftovers();
}

void ResumeStateFile::remove() {
  {
    // The flag is set under the lock and the lock let go before discard takes it itself. A save
    // already under way finishes first and its file is then deleted; one that comes in between
    // sees the flag and writes nothing.
    std::lock_guard hold(lock_);
    removed_ = true;
  }
  discard();
}

// An atomic write goes through "<state>.XXXXXX" beside the file; a kill in
// the middle of one leaves it behind.
void ResumeStateFile::removeLeftovers() const {
  std::filesystem::path host = fdn::toHost(devicePath_);
  std::string prefix = host.filename().string() + ".";
  std::error_code ec;
  // The error_code forms keep an unreadable folder from throwing; the loop just ends, and
  // leftovers may stay.
  for (std::filesystem::directory_iterator it(host.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Exactly six characters must follow the prefix, so other files whose names merely begin like
    // the state file's are left in place.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) std::filesystem::remove(it->path(), ec);
  }
}

}  // namespace qd
