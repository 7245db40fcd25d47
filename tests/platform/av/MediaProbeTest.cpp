// MediaProbe: what it reports about real files of each supported kind, and how it
// tells a missing, a non-media, a foreign and a truncated file apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "PacketDigest.h"
#include "ScratchDir.h"
#include "av/engine/Exporter.h"
#include "av/engine/MediaProbe.h"
#include "av/engine/detail/LibavLimits.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// Opens generated, damaged and hand-built files with av::MediaProbe and checks either the tracks
// it reports or the error it returns. The fixture gives each test its own scratch directory, and
// the parameterised suites derive from it and add a table of cases. Recipes supply real media, and
// an empty path from them stops the test before it probes. Small byte builders supply headers that
// the recipes do not make, such as an oversized sample table or a foreign format. Some tests also
// run av::Exporter, either to lay out a source with its index first or to show that an export
// refuses the same file.
class MediaProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

struct VideoCase {
  VideoCodec codec;
  Container container;
  // Serves both as the name the probe must report and as the test's name suffix, so it has to be
  // unique in the table and hold only letters, digits and underscores, which is what gtest accepts
  // in a test name.
  const char* codecName;
  // True for the MP4 and MOV rows and false for WebM and Matroska; it also decides whether the
  // exact sample count is checked.
  bool isMpeg4;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.codecName; }

class ProbeVideo : public MediaProbeTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(ProbeVideo, ReportsTheVideoTrack) {
  const VideoCase& c = GetParam();
  const std::string path = makeOrFail(dir, "v", videoRecipe(c.codec, c.container, 2.0));
  ASSERT_FALSE(path.empty());
  auto info = av::MediaProbe::open(path);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->isMpeg4Family, c.isMpeg4);
  // This has to be an ASSERT: with an empty list, the reference to tracks[0] below would read past
  // the end.
  ASSERT_EQ(info->tracks.size(), 1u);
  const av::TrackInfo& t = info->tracks[0];
  EXPECT_EQ(t.kind, av::TrackKind::Video);
  EXPECT_EQ(t.codecName, c.codecName);
  EXPECT_EQ(t.width, 160);
  EXPECT_EQ(t.height, 120);
  EXPECT_GT(t.timescale, 0);
  // The tolerance is a little over one frame: the MPEG-4 rows expect 50 samples in 2.0 seconds, so
  // one frame lasts 0.04.
  EXPECT_NEAR(t.duration.seconds(), 2.0, 0.05);
  EXPECT_NEAR(info->duration.seconds(), 2.0, 0.05);
  if (c.isMpeg4) {
    EXPECT_EQ(t.sampleCount, 50);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ProbeVideo,
                         ::testing::Values(VideoCase{VideoCodec::H264, Container::MP4, "h264", true},
                                           VideoCase{VideoCodec::HEVC, Container::MOV, "hevc", true},
                                           VideoCase{VideoCodec::VP9, Container::WebM, "vp9", false},
                                           VideoCase{VideoCodec::AV1, Container::Matroska, "av1", false}),
                         [](const auto& info) { return std::string(info.param.codecName); });

struct AudioCase {
  AudioCodec codec;
  Container container;
  const char* codecName;
  // The test passes no rate to audioRecipe, so this must agree with the rate the recipe picks for
  // the codec: 48000 for Opus and 44100 for the other two rows.
  int sampleRate;
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.codecName; }

class ProbeAudio : public MediaProbeTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(ProbeAudio, ReportsTheAudioTrack) {
  const AudioCase& c = GetParam();
  const std::string path = makeOrFail(dir, "a", audioRecipe(c.codec, c.container, 2.0));
  ASSERT_FALSE(path.empty());
  auto info = av::MediaProbe::open(path);
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info->tracks.size(), 1u);
  const av::TrackInfo& t = info->tracks[0];
  EXPECT_EQ(t.kind, av::TrackKind::Audio);
  EXPECT_EQ(t.codecName, c.codecName);
  EXPECT_EQ(t.sampleRate, c.sampleRate);
  EXPECT_EQ(t.channels, 2);
  // Wider than for video because audio encoders work in whole frames and may pad: an AAC frame of
  // 1024 samples at 44100 Hz lasts about 0.023 seconds, so this leaves room for about four.
  EXPECT_NEAR(t.duration.seconds(), 2.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ProbeAudio,
                         ::testing::Values(AudioCase{AudioCodec::AAC, Container::M4A, "aac", 44100},
                                           AudioCase{AudioCodec::Opus, Container::WebM, "opus", 48000},
                                           AudioCase{AudioCodec::PCM, Container::Matroska, "pcm_s16le", 44100}),
                         [](const auto& info) { return std::string(info.param.codecName); });

// Writes the lowest `bytes` bytes of the value, most significant first, and drops what lies above
// them. For 512 in four bytes the shifts 24, 16, 8 and 0 give 00 00 02 00. `bytes` may be 4 at
// most, since shifting a 32-bit value by 32 or more is undefined.
std::string bigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// The size field counts its own four bytes and the four of the type, hence the 8: an empty payload
// gives a size of 8. The type is appended as a C string, so it must be exactly four characters,
// none of them zero.
std::string box(const char* type, const std::string& payload) {
  return bigEndian(static_cast<uint32_t>(8 + payload.size()), 4) + type + payload;
}

// An MPEG-4 file of a few dozen bytes whose one track's compact sample size
// table claims `samples` entries of four bits: libavformat asks for four bytes
// an entry before it reads any of them.
std::string mpeg4WithSampleCount(uint32_t samples) {
  // The payload is four bytes of version and flags, three reserved, one for the entry width in
  // bits and four for the count. That is 12 bytes, so the box is 20 long, and none of the claimed
  // entries follow.
  const std::string table = box("stz2", bigEndian(0, 4) + bigEndian(0, 3) + bigEndian(4, 1) + bigEndian(samples, 4));
  // Each box is built from the inside out, because its size needs the finished payload. The
  // table's 20 bytes grow by 8 per level to 60 at moov, and with the 20 of ftyp the file is 80
  // bytes long.
  return box("ftyp", "isom" + bigEndian(512, 4) + "isom") +
         box("moov", box("trak", box("mdia", box("minf", box("stbl", table)))));
}

// A sample table can ask libav for a block of up to 2 GiB in four bytes; the
// engine's libav grants no block beyond its bound, so such a file is refused as
// too large for memory instead of taking it.
TEST_F(MediaProbeTest, ASampleTableBeyondTheAllocationBoundIsRefused) {
  // The division rounds down, so one more entry always passes the bound. Were the bound 1 MiB,
  // 262144 entries would fill it exactly and 262145 would ask for 1048580 bytes.
  const uint32_t beyond = static_cast<uint32_t>(av::detail::kLargestLibavBlock / 4 + 1);
  auto info = av::MediaProbe::open(dir.write("huge-table.mp4", mpeg4WithSampleCount(beyond)));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().code, av::ErrorCode::OutOfMemory) << info.error().message;
}

TEST_F(MediaProbeTest, ListsTracksInFileOrder) {
  test_media::MediaRecipe recipe = videoRecipe(VideoCodec::VP9, Container::WebM);
  // The video recipe alone makes a file of one track; setting its audio member adds the second, in
  // the same container.
  recipe.audio = test_media::AudioRecipe{AudioCodec::Opus, 48000, 2};
  const std::string path = makeOrFail(dir, "both.webm", recipe);
  ASSERT_FALSE(path.empty());
  auto info = av::MediaProbe::open(path);
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info->tracks.size(), 2u);
  EXPECT_EQ(info->tracks[0].index, 0);
  EXPECT_EQ(info->tracks[0].kind, av::TrackKind::Video);
  EXPECT_EQ(info->tracks[1].index, 1);
  EXPECT_EQ(info->tracks[1].kind, av::TrackKind::Audio);
}

TEST_F(MediaProbeTest, SampleCountMatchesThePacketsOfAnMpeg4File) {
  const std::string path = makeOrFail(dir, "a.m4a", audioRecipe(AudioCodec::AAC, Container::M4A, 1.5));
  ASSERT_FALSE(path.empty());
  auto info = av::MediaProbe::open(path);
  auto packets = test_media::readTrackPackets(path, 0);
  ASSERT_TRUE(info && packets);
  // The expected count comes from the packets read back, not from a constant, so priming or
  // padding frames added by the encoder cannot upset the comparison.
  EXPECT_EQ(info->tracks[0].sampleCount, static_cast<int64_t>(packets->packets.size()));
}

// Cuts a made file down to `keep` of its bytes.
std::string truncatedCopy(const ScratchDir& dir, const std::string& source, double keep) {
  std::string bytes = readAll(source);
  // The product is cut to a whole number, so 1000 bytes at 0.6 keep the first 600. `keep` must not
  // exceed 1, or resize would append zero bytes instead of cutting.
  bytes.resize(static_cast<size_t>(bytes.size() * keep));
  // The prefix keeps the copy from overwriting its source, while the extension stays: end.mp4
  // becomes cut-end.mp4.
  return dir.write("cut-" + std::filesystem::path(source).filename().string(), bytes);
}

struct BadFileCase {
  const char* name;
  av::ErrorCode code;
  // A function rather than a path, because the cases are built when the tests are registered,
  // before there is a scratch directory to write into. An empty result means the file could not be
  // made.
  std::function<std::string(const ScratchDir&)> make;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class ProbeBadFile : public MediaProbeTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(ProbeBadFile, FailsWithTheMatchingError) {
  const std::string path = GetParam().make(dir);
  ASSERT_FALSE(path.empty());
  auto info = av::MediaProbe::open(path);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().code, GetParam().code) << info.error().message;
  EXPECT_NE(info.error().message.find(path), std::string::npos) << info.error().message;
}

// The case that cuts before the index depends on this layout: with the index behind the samples,
// keeping the first 60 percent of the file loses it.
std::string movAtEndMp4(const ScratchDir& d) {
  return makeOrFail(d, "end.mp4", videoRecipe(VideoCodec::H264, Container::MP4));
}

// A file whose index comes first, so cutting it loses samples but keeps the index.
std::string indexFirstMp4(const ScratchDir& d) {
  const std::string source = movAtEndMp4(d);
  if (source.empty()) return source;
  av::ExportRequest r;
  r.outputPath = d.path("first.mp4");
  // Without this the index could follow the samples, and the same cut would remove it instead of
  // only shortening the media.
  r.optimizeForNetworkUse = true;
  r.tracks.push_back({{av::Segment{source, 0}}});
  // A failed export gives an empty string, not the path of an output that may be missing or
  // incomplete.
  return av::Exporter(std::move(r)).run() ? d.path("first.mp4") : std::string();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeBadFile,
    ::testing::Values(
        BadFileCase{"Missing", av::ErrorCode::FileNotFound, [](const ScratchDir& d) { return d.path("nothing.mp4"); }},
        BadFileCase{"Directory", av::ErrorCode::FileNotFound, [](const ScratchDir& d) { return d.path(""); }},
        BadFileCase{"Empty", av::ErrorCode::NotMedia, [](const ScratchDir& d) { return d.write("empty.mp4", ""); }},
        BadFileCase{"TextNamedMp4", av::ErrorCode::NotMedia,
                    [](const ScratchDir& d) { return d.write("notes.mp4", "just some notes, nothing to play\n"); }},
        BadFileCase{"RandomBytes", av::ErrorCode::NotMedia,
                    [](const ScratchDir& d) {
                      // The noise comes from a linear congruential generator with a fixed seed, so
                      // each run probes the same 64 KiB.
                      std::string bytes(64 * 1024, '\0');
                      uint32_t x = 12345;
                      // Unsigned arithmetic wraps at 32 bits by definition. The top byte is taken
                      // because the low bits of such a generator repeat quickly; the lowest one
                      // merely alternates.
                      for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
                      return d.write("noise.m4a", bytes);
                    }},
        BadFileCase{"Mp4CutBeforeItsIndex", av::ErrorCode::Truncated,
                    [](const ScratchDir& d) { return truncatedCopy(d, movAtEndMp4(d), 0.6); }},
        BadFileCase{"Mp4CutInItsSamples", av::ErrorCode::Truncated,
                    [](const ScratchDir& d) { return truncatedCopy(d, indexFirstMp4(d), 0.6); }},
        BadFileCase{"WebMCutShort", av::ErrorCode::Truncated,
                    [](const ScratchDir& d) {
                      // Losing only the last tenth leaves the start recognisable as WebM, so the
                      // expected answer is Truncated and not NotMedia.
                      return truncatedCopy(d, makeOrFail(d, "v.webm", videoRecipe(VideoCodec::VP9, Container::WebM)), 0.9);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that FFmpeg's libraries would read but the system does not: recognised,
// named, and never parsed, neither by a probe nor by an export.
struct ForeignCase {
  const char* name;
  // The extension names a supported format while the bytes are of another, so a probe that went by
  // the name would get these cases wrong.
  const char* fileName;
  std::string bytes;
  const char* shownAs;  // part of libavformat's name for the format
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

// The mirror of bigEndian, for RIFF fields, with the least significant byte first: 44100 is
// 0xAC44, so four bytes come out as 44 AC 00 00.
std::string littleEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// Half a second of silence, 16-bit mono at 44.1 kHz.
std::string waveFile() {
  // Counted in bytes: at two bytes a sample this is 22050 samples, half of the 44100 in a second.
  const uint32_t data = 44100;
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
  // chunk's header, together 36, and then the samples. The byte rate is 44100 samples of two
  // bytes, 88200.
  return "RIFF" + littleEndian(36 + data, 4) + "WAVEfmt " + littleEndian(16, 4) + littleEndian(1, 2) +
         littleEndian(1, 2) + littleEndian(44100, 4) + littleEndian(88200, 4) + littleEndian(2, 2) +
         littleEndian(16, 2) + "data" + littleEndian(data, 4) + std::string(data, '\0');
}

// A Flash video header announcing audio and video, and no tag yet.
std::string flashVideoFile() { return std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13) + std::string(256, '\0'); }

class ProbeForeignFormat : public MediaProbeTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ProbeForeignFormat, IsRefusedByName) {
  const ForeignCase& c = GetParam();
  const std::string path = dir.write(c.fileName, c.bytes);

  auto info = av::MediaProbe::open(path);
  ASSERT_FALSE(info) << "read as " << info->container;
  EXPECT_EQ(info.error().code, av::ErrorCode::NotMedia);
  const std::string& message = info.error().message;
  EXPECT_NE(message.find(path + " is not a media file the system reads"), std::string::npos) << message;
  EXPECT_NE(message.find(c.shownAs), std::string::npos) << message;

  av::ExportRequest r;
  r.outputPath = dir.path("out.mp4");
  r.tracks.push_back({{av::Segment{path, 0}}});
  const av::Status exported = av::Exporter(std::move(r)).run();
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error().code, av::ErrorCode::NotMedia) << exported.error().message;
  // A refusal must also leave nothing at the output path, not even an empty file.
  EXPECT_FALSE(std::filesystem::exists(dir.path("out.mp4")));
}

INSTANTIATE_TEST_SUITE_P(Formats, ProbeForeignFormat,
                         ::testing::Values(ForeignCase{"Wave", "tone.m4a", waveFile(), "WAV"},
                                           ForeignCase{"FlashVideo", "clip.mp4", flashVideoFile(), "FLV"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace av_test
