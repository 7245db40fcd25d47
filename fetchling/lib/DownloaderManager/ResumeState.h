// The state file of a ranged download: what a later run needs to take up the
// pieces that a killed or failed run left in the partial file, and to prove
// that they belong to the file the server holds now.
//
//   qd::ResumeStateFile state(partialDevicePath);       // beside it: "<partial>.resume"
//   qd::LoadedState loaded = state.load();              // a state, or why there is none
//   if (loaded.state && loaded.state->identity.mismatch(probed).empty()) { ... resume ... }
//   state.save(sequence, current);                      // atomic: a kill leaves old or new
//   state.remove();                                     // and no later save writes again
//
// The file is text, one field a line, closed by a checksum of the lines above
// it, so a file cut short, edited or written by something else reads as
// damaged and is never trusted:
//
//   fetchling download state 3
//   address http://127.0.0.1:8080/a.bin          (stateAddress: no user, password, query)
//   total 26214400
//   range-size 10485760
//   etag "5f3c-a1"
//   last-modified Tue, 15 Dec 2026 08:12:31 GMT
//   written 0-1                                  (indexes of written ranges, as runs)
//   partial 2:3145728                            (ranges begun: index, bytes held from its start)
//   flushed-written 0                            (of those, what was on the disk: the same forms)
//   flushed-partial 1:8388608
//   system eb319699-a368-4df3-9fa5-9edc15b764c8 u18   (systemToken: boot and mount)
//   check 6c62272e07bb0142
//
// The bytes a run writes reach the disk when the system writes them back,
// or when the run flushes the file; a state names them as soon as they are
// in the file, and names apart what had been flushed when it was written.
// The file's unflushed bytes are lost only when the system stops (a power
// cut, a crash) or the file system is taken away; so a state is taken up
// whole on the system that wrote it, in the same boot and mount, and
// anywhere else only as far as it was flushed. A kill loses nothing named;
// a power cut never stitches in blocks that never reached the disk.
//
// States of version 2 have no "flushed-" and "system" lines: their ranges
// were all flushed before they were named. Those of version 1 have no
// "partial" line either and hold whole ranges only.
//
// Thread-safety: ResumeIdentity and the encode/decode functions are values and
// pure functions. A ResumeStateFile may be used from several threads: save()
// and remove() are serialised, and a save older than one already on disk, or
// after remove(), writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteRanges.h"
#include "FileIdentity.h"

class NSURL;

namespace qd {

// The form of an address that a state file keeps and compares: without user,
// password, query and fragment (fdn::shownAddress). The query carries
// signatures that expire with each new address of one stream, and none of
// these parts may reach a file.
std::string stateAddress(std::string_view address);

// Which file the pieces are of: the address (in its stateAddress form), the
// total and the strong validators (only those are
// kept: FileValidators::strongOnly), and how it is cut.
struct ResumeIdentity {
  std::string address;
  long long total = 0;
  long long rangeSize = kRangeSize;
  FileValidators validators;

  // "" when `now` is the same file cut the same way; otherwise what differs,
  // naming both values. Addresses compare in their stateAddress form. A file
  // without validators is never the same.
  std::string mismatch(const ResumeIdentity& now) const;
};

// Written ranges first..last, inclusive, as indexes into the download's plan.
struct IndexRun {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const IndexRun&) const = default;
};

// A range of the plan of which the first `bytes` are held: more than none,
// fewer than all of it.
struct PartialRange {
  std::size_t index = 0;
  long long bytes = 0;
  bool operator==(const PartialRange&) const = default;
};

// Ranges of the plan held in the file.
struct HeldRanges {
  std::vector<IndexRun> written;      // ascending, apart, within the plan
  std::vector<PartialRange> partial;  // ascending, none of them written
  bool operator==(const HeldRanges&) const = default;
};

struct ResumeState {
  ResumeIdentity identity;
  std::vector<IndexRun> written;      // ascending, apart, within the plan
  std::vector<PartialRange> partial;  // ascending, none of them written
  HeldRanges flushed;                 // what of those had reached the disk
  std::string system;                 // systemToken() of the writer; "" when all was flushed

  HeldRanges held() const { return {written, partial}; }
};

// This boot of the system and the mount of `hostFolder`, as a state names
// them: the same token means the file's unflushed bytes are still there.
// "" when the system does not tell them.
std::string systemToken(const std::string& hostFolder);
// The state as a run on `system` may take it up: whole on the system that
// wrote it, else as far as it was flushed.
ResumeState takenUpOn(ResumeState state, std::string_view system);

// The file's text, its address in the stateAddress form; empty when a value
// cannot be written in it (a line break in an address or validator), so that
// no state is kept for such a download.
std::string encodeResumeState(const ResumeState& state);

struct DecodedState {
  std::optional<ResumeState> state;
  std::string error;  // why the text is not a state file, when state is absent
};
// The address of a decoded state is in the stateAddress form, also when an
// older writer kept more of it.
DecodedState decodeResumeState(std::string_view text);

struct LoadedState {
  std::optional<ResumeState> state;
  bool found = false;  // a file was there (so it is damaged when state is absent)
  std::string error;   // what is wrong with it
  // The state was written in this boot and mount: taken up whole, and the
  // landed marks beside it (LandedMarks.h) hold too.
  bool here = false;
};

class ResumeStateFile {
 public:
  // For the partial file at devicePath; the state file goes beside it.
  explicit ResumeStateFile(std::string partialDevicePath);

  const std::string& devicePath() const { return devicePath_; }
  // The state as this system may take it up (takenUpOn).
  LoadedState load() const;
  // systemToken() of the folder the state and its partial file are in.
  std::string system() const;
  // Writes `state` as the file's whole new content unless a save of a higher
  // sequence, or remove(), came first. "" on success (or when skipped),
  // otherwise why the file could not be written. A state that names no
  // more flushed bytes than the last one is left to the system to flush.
  std::string save(std::uint64_t sequence, const ResumeState& state);
  // Removes the file, the landed marks beside it, and what a killed save
  // may have left there.
  void discard();
  // discard(), and later saves write nothing: the download has ended.
  void remove();

 private:
  void removeLeftovers() const;

  std::string partialDevicePath_;
  std::string devicePath_;
  std::mutex lock_;
  std::uint64_t savedSequence_ = 0;
  HeldRanges savedFlushed_;
  bool removed_ = false;
};

// The state file's device path for a partial file's device path (or host
// path for a host path).
std::string resumeStatePath(const std::string& partialDevicePath);
// The state file at a host path, as this system may take it up; opened
// without following a link, and refused unless it is a regular file of this
// user's.
LoadedState loadResumeStateAt(const std::string& hostPath);
// The address a state keeps for a download of `url`: the one place that
// decides which parts of an address a state file holds.
std::string stateAddress(NSURL* url);
// Whether the partial file at a host path has a state beside it that is
// sound and names `address` (stateAddress): one a resume of it would take up.
bool stateNamesAddress(const std::string& partialHostPath, const std::string& address);
// Whether a resume would look at the partial download at a device path: its
// state is sound and names the address of `url` (of any address when
// anyAddress). Callers that keep or drop partial files ask this; whether the
// pieces are still the server's file only the probe of the resume tells.
bool heldForResume(const std::string& partialDevicePath, NSURL* url, bool anyAddress = false);
// Removes a partial file's state file, for callers that remove the partial
// file themselves.
void removeResumeState(const std::string& partialDevicePath);

}  // namespace qd
