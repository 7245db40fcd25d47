// Exports that cannot be done: each ends Failed with an error that names the cause
// by device path, calls its handler once, and leaves no file (and an existing one
// untouched).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ExportSessionFixture.h"
#include "av/AVError.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// Puts one parameterised check over a table of exports that must fail. Each table entry holds a
// function that takes the running fixture, breaks one thing in an otherwise working set-up and
// returns the session; the test then exports it and inspects status, error, progress and the
// output path. The fixture is declared ahead because FailureCase names it in that function's
// signature, while the fixture in turn takes FailureCase as its parameter type.
class SessionFailure;

struct FailureCase {
  const char* name;
  long code;
  /// Text the error's description must contain.
  const char* mentions;
  /// Makes the session that must fail; `video` and `audio` are good sources.
  std::function<Ref<AVAssetExportSession>(SessionFailure&)> session;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The base is already a GoogleTest fixture, so the parameter comes in through WithParamInterface.
// Members are public because the table's lambdas reach them from outside the class.
class SessionFailure : public ExportSessionFixture, public ::testing::WithParamInterface<FailureCase> {
 public:
  void SetUp() override {
    video = device.make("video.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 1.0));
    audio = device.make("audio.m4a", audioRecipe(AudioCodec::AAC, Container::M4A, 1.0));
    ASSERT_FALSE(video.empty() || audio.empty());
  }
  Ref<AVAssetExportSession> goodSession() { return sessionFor(audioThenVideo(audio, kWhole, video, kWhole)); }
  // Exports a file directly, without a composition. A bad file cannot go through audioThenVideo,
  // which fails the test itself when a track is missing or cannot be inserted.
  Ref<AVAssetExportSession> fileSession(const std::string& devicePath) {
    return sessionFor(make<AVURLAsset>(NSURL::fileURLWithPath(devicePath).get(), nullptr));
  }
  std::string video, audio;
};

TEST_P(SessionFailure, EndsFailedWithTheCauseAndNoFile) {
  auto session = GetParam().session(*this);
  // The helpers report a broken set-up without stopping, so a failure recorded while the session
  // was being built has to end the test before the export.
  ASSERT_FALSE(::testing::Test::HasFailure());
  // Looked up after the session is built and before the export, because the FileAlreadyExists case
  // writes the output file while building its session.
  const bool outputWasThere = device.exists(outputPath());
  const std::string before = outputWasThere ? readAll(device.host(outputPath())) : "";
  auto done = exportAndWait(session);
  EXPECT_EQ(done->calls, 1);
  // Read inside the handler, so the status must already be final when the handler is called.
  EXPECT_EQ(done->statusSeen, AVAssetExportSessionStatusFailed);
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusFailed);
  auto error = session->error();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domainText(), AVFoundationErrorDomain);
  EXPECT_EQ(error->code(), GetParam().code) << error->text();
  EXPECT_NE(error->text().find(GetParam().mentions), std::string::npos) << error->text();
  // deviceRoot() is where the device's files live on the host. Messages may show device paths, but
  // not that prefix.
  EXPECT_EQ(error->text().find(fdn::deviceRoot()), std::string::npos) << "host paths stay hidden: " << error->text();
  EXPECT_LT(session->progress(), 1.0f);
  if (outputWasThere) EXPECT_EQ(readAll(device.host(outputPath())), before) << "an existing file is not touched";
  else EXPECT_FALSE(device.exists(outputPath()));
}

// Overwrites the file with its first half, rounded down: 1001 bytes become 500. It returns what
// the write gives back, which the caller uses as the path to open.
std::string cutSourceInHalf(const TempDevice& d, const std::string& devicePath) {
  std::string bytes = readAll(d.host(devicePath));
  bytes.resize(bytes.size() / 2);
  return d.write(devicePath, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFailure,
    ::testing::Values(
        FailureCase{"FileAlreadyExists", AVErrorFileAlreadyExists, "file already exists: /var/mobile/",
                    [](SessionFailure& f) {
                      // The session is the good one, so the file already lying at the output path
                      // is the sole reason to fail.
                      f.device.write(f.outputPath(), "an earlier merge");
                      return f.goodSession();
                    }},
        FailureCase{"CodecTheFileCannotCarry", AVErrorCodecNotSupported, "pcm_s16le",
                    [](SessionFailure& f) {
                      // The PCM track goes into the composition without trouble; it is the MPEG-4
                      // output that cannot take it, and the message must name the codec.
                      const std::string pcm = f.device.make("pcm.mkv", audioRecipe(AudioCodec::PCM, Container::Matroska));
                      return f.sessionFor(f.audioThenVideo(pcm, kWhole, f.video, kWhole));
                    }},
        FailureCase{"SourceIsNoMedia", AVErrorFileFormatNotRecognized, "notes.mp4 is not a media file",
                    [](SessionFailure& f) { return f.fileSession(f.device.write(f.device.path("notes.mp4"), "not media")); }},
        FailureCase{"SourceIsTruncated", AVErrorFileFailedToParse, "audio.m4a",
                    [](SessionFailure& f) { return f.fileSession(cutSourceInHalf(f.device, f.audio)); }},
        FailureCase{"SourceGoneAfterTheEdit", AVErrorSourceFileNotFound, "/video.mp4",
                    [](SessionFailure& f) {
                      auto session = f.goodSession();
                      // The order matters: building the composition reads the video's track, so
                      // the file may go only afterwards. The loss is then met by the export and
                      // not by the edit.
                      std::filesystem::remove(f.device.host(f.video));
                      return session;
                    }},
        FailureCase{"OutputFolderMissing", AVErrorExportFailed, "/Documents/no-such-folder/out.mp4",
                    [](SessionFailure& f) {
                      auto session = f.goodSession();
                      // Replaces the URL set by sessionFor. The check for a missing file still
                      // looks at outputPath(), which this export was not asked to write.
                      session->setOutputURL(NSURL::fileURLWithPath(f.device.documents() + "/no-such-folder/out.mp4").get());
                      return session;
                    }},
        FailureCase{"OtherFileType", AVErrorInvalidExportSetup, "cannot write files of type public.mp3",
                    [](SessionFailure& f) {
                      auto session = f.goodSession();
                      session->setOutputFileType(ns("public.mp3").get());
                      return session;
                    }},
        FailureCase{"NoOutputURL", AVErrorInvalidExportSetup, "no output URL",
                    [](SessionFailure& f) {
                      auto session = f.goodSession();
                      session->setOutputURL(nullptr);
                      return session;
                    }},
        FailureCase{"UnknownPreset", AVErrorInvalidExportSetup, "unknown export preset Smallest",
                    [](SessionFailure& f) {
                      // sessionFor fixes the preset, so this session is built by hand with the
                      // same file type and URL, leaving the preset name as the one difference.
                      auto session = make<AVAssetExportSession>(f.audioThenVideo(f.audio, kWhole, f.video, kWhole).get(),
                                                                ns("Smallest").get());
                      session->setOutputFileType(AVFileTypeMPEG4);
                      session->setOutputURL(NSURL::fileURLWithPath(f.outputPath()).get());
                      return session;
                    }},
        FailureCase{"EmptyComposition", AVErrorInvalidExportSetup, "holds no media",
                    [](SessionFailure& f) {
                      auto composition = AVMutableComposition::composition();
                      // The composition has a track but nothing is inserted into it, so having a
                      // track is not enough to be exportable.
                      composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid);
                      return f.sessionFor(composition);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace av_test
