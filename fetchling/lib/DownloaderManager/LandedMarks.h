// How far each range in flight has come, marked as its bytes land in the
// partial file: "<partial>.landed", beside the state file.
//
// A state is written now and then (every couple of MiB, from the center's
// queue, which a busy machine keeps waiting); the marks are written by the
// network thread the moment bytes are in the file, so a run killed between
// two states loses none of what had landed. A mark is one slot of the file,
// {range index + 1, bytes held from the range's start}, written whole by one
// pwrite: a kill leaves the old slot or the new one, never half of each.
//
//   auto marks = qd::LandedMarks::create(partialDevicePath, total, rangeSize);
//   std::size_t slot = marks->take();
//   marks->mark(slot, index, held);             // any thread, as bytes land
//   marks->retire(slot, lastStateSequence);     // the range's end is settled
//   marks->statesSaved(sequence);               // frees what that state names
//
// A slot is given to another range only once a state saved after the first
// range ended names how it ended; until then the mark is the only record of
// its last bytes.
//
// The marks are never flushed: they hold for the boot and mount that wrote
// them, and are taken up only with a state written there (a state whose
// unflushed bytes are still in the file). They are native binary; no other
// machine reads them.
//
// Thread-safety: mark() from any thread; the rest are serialised inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ResumeState.h"

namespace qd {

// The marks file's device path for a partial file's device path (or host
// path for a host path).
std::string landedMarksPath(const std::string& partialPath);

// The marks a run left beside the partial file at `partialHostPath` for a
// plan of `total` bytes cut in `rangeSize`: each range's furthest mark, in
// range order; a mark of a range's whole length means it is written. None
// when the file is missing, not a regular file of this user's, or not of
// this plan; marks outside the plan are left out.
std::vector<PartialRange> readLandedMarks(const std::string& partialHostPath, long long total,
                                          long long rangeSize = kRangeSize);

class LandedMarks {
 public:
  // A new, empty marks file for the partial file at a device path, made in
  // its place (never through a link, never over a file that is not ours);
  // nullptr, with why in `error`, when it cannot be made.
  static std::shared_ptr<LandedMarks> create(const std::string& partialDevicePath, long long total,
                                             long long rangeSize, std::string& error);
  ~LandedMarks();
  LandedMarks(const LandedMarks&) = delete;
  LandedMarks& operator=(const LandedMarks&) = delete;

  // A slot no range is using.
  std::size_t take();
  // Range `index` holds `bytes` from its start in the file now. A write
  // that fails leaves the last mark (an older, smaller claim).
  void mark(std::size_t slot, std::size_t index, long long bytes) const;
  // The range of `slot` has ended and its end is in the center's ledger:
  // the slot is free once a state of a sequence above `sequence` is saved.
  void retire(std::size_t slot, std::uint64_t sequence);
  // A state of `sequence` (or a later one) is on disk.
  void statesSaved(std::uint64_t sequence);
  // Removes the file: a state names all it could tell (no byte lands any
  // more). Marks made after it go nowhere.
  void remove();

 private:
  LandedMarks(int fd, std::string hostPath) : fd_(fd), hostPath_(std::move(hostPath)) {}

  int fd_ = -1;
  std::string hostPath_;
  std::mutex lock_;
  std::vector<bool> used_;
  std::vector<std::pair<std::size_t, std::uint64_t>> retiring_;  // slot, last state sequence before its end
};

}  // namespace qd
