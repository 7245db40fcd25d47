// The sink under the muxer: every byte lands where the muxer's position says,
// across buffer boundaries, seeks back and holes past the end, in both of its
// modes; a failed write is reported from then on, and a cancel stops the writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "TestFiles.h"
#include "av/engine/detail/OutputSink.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace av_test {
namespace {

using av::detail::OutputSink;

// Replays scripted writes and seeks on av::detail::OutputSink and on a simple in-memory model,
// then compares the file with the model. Positions are compared after each seek, the size before
// the drain, and the bytes once the sink has been drained and destroyed and the descriptor closed.
// The failure tests use a file-size limit and a cancel flag to check which error a write returns
// and what a later drain or seek still does. Both groups run once with the sink gathering its
// writes and once with it writing through.
struct Step {
  enum Kind { Write, Seek, SeekBy, SeekFromEnd } kind;
  // Negative for a SeekBy that moves backwards, as in PatchesJustBehind.
  int64_t value;  // bytes to write, or the seek's offset
};

struct SinkCase {
  const char* name;
  std::vector<Step> steps;
};

// What the file must hold after the steps, kept the plain way.
class ModelFile {
 public:
  void write(const std::string& bytes) {
    // A write past the end fills the gap with zeros, as a hole in a file reads back. With 10 bytes
    // held and the position at 5 MiB, writing 10 more gives 5 MiB + 10 bytes, zero from byte 10 up
    // to 5 MiB.
    if (bytes_.size() < position_ + bytes.size()) bytes_.resize(position_ + bytes.size(), '\0');
    // The range exists after the resize, and as many bytes are removed as put in, so this
    // overwrites in place and never shifts what follows.
    bytes_.replace(position_, bytes.size(), bytes);
    position_ += bytes.size();
  }
  // Moves the position only; the content grows at the next write, so a seek past the end does not
  // change the size by itself.
  void seek(size_t to) { position_ = to; }
  size_t position() const { return position_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

std::vector<Step> repeated(Step step, int times) { return std::vector<Step>(times, step); }

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

constexpr int64_t kMiB = 1 << 20;

// In the third case 3000000 bytes are written, 8 are patched at 10, the position moves from 18 to
// 118, and 2 MiB overwrite the middle up to 2097270, still inside the file. The last 100 bytes go
// on the end, for 3000100 in all. The 37-byte writes divide no power of two, so they straddle the
// edges of a buffer of such a size.
const SinkCase kCases[] = {
    {"ManySmallWrites", repeated({Step::Write, 37}, 60000)},
    {"WritesLargerThanABuffer", repeated({Step::Write, 5 * kMiB / 2}, 3)},
    {"PatchesBackAndGoesOnAtTheEnd",
     joined({repeated({Step::Write, 300000}, 10), {{Step::Seek, 10}, {Step::Write, 8}, {Step::SeekBy, 100},
                                                   {Step::Write, 2 * kMiB}, {Step::SeekFromEnd, 0},
                                                   {Step::Write, 100}}})},
    {"LeavesAHolePastTheEnd", {{Step::Write, 10}, {Step::Seek, 5 * kMiB}, {Step::Write, 10}}},
    {"PatchesJustBehind", joined({repeated({Step::Write, 1000}, 3), {{Step::SeekBy, -4}, {Step::Write, 4}}})},
};

class SinkSteps : public ::testing::TestWithParam<std::tuple<SinkCase, bool>> {
 protected:
  ScratchDir dir;
};

TEST_P(SinkSteps, EveryByteLandsWhereTheMuxerPutIt) {
  const auto& [c, through] = GetParam();
  const std::string path = dir.path("out.bin");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ModelFile model;
  {
    // The inner scope destroys the sink before its descriptor is closed below. The null pointer
    // means there is no cancel flag.
    OutputSink sink(fd, nullptr);
    if (through) sink.writeThrough();
    unsigned seed = 1;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::Write: {
          // A new seed for each write gives the blocks different patterns, so one that lands in
          // another's place shows up in the comparison.
          const std::string bytes = test_files::patternBytes(static_cast<size_t>(s.value), seed++);
          ASSERT_EQ(sink.write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())),
                    static_cast<int>(bytes.size()));
          model.write(bytes);
          break;
        }
        case Step::Seek: model.seek(static_cast<size_t>(s.value)); break;
        // A negative offset is converted to unsigned and wraps round to the right place: 3000 and
        // -4 give 2996.
        case Step::SeekBy: model.seek(model.position() + s.value); break;
        case Step::SeekFromEnd: model.seek(model.bytes().size() + s.value); break;
      }
      if (s.kind != Step::Write) {
        const int whence = s.kind == Step::Seek ? SEEK_SET : s.kind == Step::SeekBy ? SEEK_CUR : SEEK_END;
        ASSERT_EQ(sink.seek(s.value, whence), static_cast<int64_t>(model.position()));
      }
    }
    // AVSEEK_SIZE asks for the size without moving. It comes before the drain, so the answer must
    // include bytes the sink still holds.
    EXPECT_EQ(sink.seek(0, AVSEEK_SIZE), static_cast<int64_t>(model.bytes().size()));
    EXPECT_EQ(sink.drain(), 0);
  }
  ::close(fd);
  const std::string written = test_files::readFile(path);
  ASSERT_EQ(written.size(), model.bytes().size());
  EXPECT_TRUE(written == model.bytes()) << "the file differs from what was written";
}

INSTANTIATE_TEST_SUITE_P(Steps, SinkSteps, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "WrittenThrough" : "Gathered");
                         });

class SinkFailure : public ::testing::TestWithParam<bool> {
 protected:
  int openOutput() { return ::open(dir.path("out.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); }
  ScratchDir dir;
};

// The file-size limit stands for a full disk: the write that crosses it, or a
// later call once the writer has met it, reports the failure, and so does every
// call after that.
TEST_P(SinkFailure, AFailedWriteIsReportedFromThenOn) {
  const int fd = openOutput();
  ASSERT_GE(fd, 0);
  test_files::FileSizeLimit limit(64 * 1024);
  // Four times the limit, so the first write already crosses it.
  const std::string block = test_files::patternBytes(256 * 1024);
  {
    OutputSink sink(fd, nullptr);
    if (GetParam()) sink.writeThrough();
    int failed = 0;
    // When gathering, a write may succeed before its bytes reach the file, so up to 40 blocks, 10
    // MiB, are offered. The loop may end without a failure in that mode; the drain below must
    // report it either way.
    for (int i = 0; i < 40 && failed == 0; ++i) {
      const int rc = sink.write(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()));
      if (rc < 0) failed = rc;
    }
    if (GetParam()) {
      EXPECT_EQ(failed, AVERROR(EFBIG)) << "written through, the crossing write fails itself";
    }
    EXPECT_EQ(sink.drain(), AVERROR(EFBIG));
    EXPECT_EQ(sink.write(reinterpret_cast<const uint8_t*>(block.data()), 10), AVERROR(EFBIG));
    EXPECT_EQ(sink.seek(0, SEEK_SET), 0) << "seeking stays possible; writing does not";
    EXPECT_EQ(sink.write(reinterpret_cast<const uint8_t*>(block.data()), 10), AVERROR(EFBIG));
  }
  ::close(fd);
}

TEST_P(SinkFailure, ACancelStopsTheWrites) {
  const int fd = openOutput();
  ASSERT_GE(fd, 0);
  std::atomic<bool> cancel{false};
  {
    OutputSink sink(fd, &cancel);
    if (GetParam()) sink.writeThrough();
    const std::string bytes = test_files::patternBytes(1000);
    ASSERT_EQ(sink.write(reinterpret_cast<const uint8_t*>(bytes.data()), 1000), 1000);
    cancel = true;
    EXPECT_EQ(sink.write(reinterpret_cast<const uint8_t*>(bytes.data()), 1000), AVERROR_EXIT);
    // A cancel is no write error: the drain succeeds, and the 1000 bytes accepted earlier still
    // reach the file while the refused ones do not.
    EXPECT_EQ(sink.drain(), 0);
  }
  ::close(fd);
  EXPECT_EQ(test_files::readFile(dir.path("out.bin")).size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Modes, SinkFailure, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WrittenThrough" : "Gathered"); });

}  // namespace
}  // namespace av_test
