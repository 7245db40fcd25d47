// The state file of a resumable download: what it holds, that a damaged or
// foreign one is never trusted, when two states name the same file, and the
// ledger of written ranges it is taken from and given back to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "DownloaderManager/RangeLedger.h"
#include "DownloaderManager/ResumeState.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "foundation/core/DevicePath.h"

namespace {

using qd::IndexRun;
using qd::kRangeSize;
using qd::ResumeIdentity;
using qd::ResumeState;

ResumeIdentity identity() {
  ResumeIdentity id;
  id.address = "http://127.0.0.1:8080/v/a.bin";
  id.total = 5 * kRangeSize + 17;  // six ranges
  id.validators = {"\"5f3c-a1\"", "Tue, 15 Dec 2026 08:12:31 GMT", true};
  return id;
}

// A state whose every range was flushed before it was named.
ResumeState state(std::vector<IndexRun> written) {
  ResumeState s{identity(), written, {}, {written, {}}, ""};
  return s;
}

struct RoundTripCase {
  const char* name;
  ResumeState state;
};

class ResumeStateRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ResumeStateRoundTrip, ReadsBackWhatWasWritten) {
  const ResumeState& original = GetParam().state;
  std::string text = qd::encodeResumeState(original);
  ASSERT_FALSE(text.empty());
  qd::DecodedState decoded = qd::decodeResumeState(text);
  ASSERT_TRUE(decoded.state) << decoded.error;
  EXPECT_EQ(decoded.state->identity.address, original.identity.address);
  EXPECT_EQ(decoded.state->identity.total, original.identity.total);
  EXPECT_EQ(decoded.state->identity.rangeSize, original.identity.rangeSize);
  EXPECT_EQ(decoded.state->identity.validators.etag, original.identity.validators.etag);
  EXPECT_EQ(decoded.state->identity.validators.lastModified, original.identity.validators.lastModified);
  EXPECT_EQ(decoded.state->written, original.written);
  EXPECT_EQ(decoded.state->partial, original.partial);
  EXPECT_EQ(decoded.state->flushed, original.flushed);
  EXPECT_EQ(decoded.state->system, original.system);
}

ResumeState withBegun(std::vector<IndexRun> written, std::vector<qd::PartialRange> partial) {
  ResumeState s = state(std::move(written));
  s.partial = std::move(partial);
  s.flushed.partial = s.partial;
  return s;
}

// Ranges 0-2 and the start of 3 held; of them 0 and the start of 1 flushed,
// the rest in the memory of `system`.
ResumeState partlyFlushed(std::string system = "eb319699-a368-4df3-9fa5-9edc15b764c8 u18") {
  ResumeState s = withBegun({{0, 2}}, {{3, 4096}});
  s.flushed = {{{0, 0}}, {{1, 8192}}};
  s.system = std::move(system);
  return s;
}

ResumeState withFlushed(qd::HeldRanges flushed) {
  ResumeState s = partlyFlushed();
  s.flushed = std::move(flushed);
  return s;
}

ResumeState withValidators(std::string etag, std::string lastModified) {
  ResumeState s = state({{0, 0}});
  s.identity.validators = {std::move(etag), std::move(lastModified)};
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    States, ResumeStateRoundTrip,
    ::testing::Values(RoundTripCase{"NothingWritten", state({})},
                      RoundTripCase{"OneRange", state({{3, 3}})},
                      RoundTripCase{"RunsWithGaps", state({{0, 1}, {3, 3}, {5, 5}})},
                      RoundTripCase{"AllButTheLast", state({{0, 4}})},
                      // The last range has 17 bytes: 16 of them are fewer than all.
                      RoundTripCase{"RangesBegun", withBegun({{0, 1}}, {{2, 1}, {3, kRangeSize - 1}, {5, 16}})},
                      RoundTripCase{"PartlyFlushed", partlyFlushed()},
                      RoundTripCase{"NothingFlushed", withFlushed({})},
                      RoundTripCase{"ETagOnly", withValidators("\"x\"", "")},
                      RoundTripCase{"LastModifiedOnly", withValidators("", "Mon, 01 Jan 2024 00:00:00 GMT")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResumeStateDecode, RefusesEveryTextThatIsCutShort) {
  std::string text = qd::encodeResumeState(state({{0, 1}, {4, 4}}));
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(qd::decodeResumeState(text.substr(0, length)).state) << "cut at " << length;
  }
}

TEST(ResumeStateDecode, RefusesAnyChangedByte) {
  std::string text = qd::encodeResumeState(state({{0, 1}, {4, 4}}));
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 0x04);
    EXPECT_FALSE(qd::decodeResumeState(changed).state) << "byte " << at << " changed";
  }
}

struct ForeignCase {
  const char* name;
  std::string text;
};

class ResumeStateForeign : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ResumeStateForeign, IsNotAStateFile) {
  qd::DecodedState decoded = qd::decodeResumeState(GetParam().text);
  EXPECT_FALSE(decoded.state);
  EXPECT_FALSE(decoded.error.empty());
}

ResumeState withRuns(std::vector<IndexRun> runs) { return state(std::move(runs)); }
ResumeState withTotal(long long total) {
  ResumeState s = state({});
  s.identity.total = total;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ResumeStateForeign,
    ::testing::Values(ForeignCase{"Empty", ""}, ForeignCase{"Binary", std::string("\0\x01\x02junk", 7)},
                      ForeignCase{"AnotherProgramsFile", "[Download]\nurl=http://x/a.bin\n"},
                      ForeignCase{"RangePastTheEnd", qd::encodeResumeState(withRuns({{2, 6}}))},
                      ForeignCase{"OverlappingRuns", qd::encodeResumeState(withRuns({{0, 2}, {2, 3}}))},
                      ForeignCase{"NeighbourRunsNotJoined", qd::encodeResumeState(withRuns({{0, 1}, {2, 3}}))},
                      ForeignCase{"RunsOutOfOrder", qd::encodeResumeState(withRuns({{3, 3}, {0, 0}}))},
                      ForeignCase{"BackwardRun", qd::encodeResumeState(withRuns({{3, 1}}))},
                      ForeignCase{"BegunAndWritten", qd::encodeResumeState(withBegun({{0, 1}}, {{1, 5}}))},
                      ForeignCase{"BegunWithAllItsBytes", qd::encodeResumeState(withBegun({}, {{5, 17}}))},
                      ForeignCase{"BegunWithNoByte", qd::encodeResumeState(withBegun({}, {{2, 0}}))},
                      ForeignCase{"BegunPastTheEnd", qd::encodeResumeState(withBegun({}, {{6, 1}}))},
                      ForeignCase{"BegunOutOfOrder", qd::encodeResumeState(withBegun({}, {{3, 1}, {2, 1}}))},
                      ForeignCase{"BegunTwice", qd::encodeResumeState(withBegun({}, {{2, 1}, {2, 2}}))},
                      ForeignCase{"FlushedPastTheEnd", qd::encodeResumeState(withFlushed({{{0, 6}}, {}}))},
                      ForeignCase{"FlushedBegunAndWritten", qd::encodeResumeState(withFlushed({{{0, 1}}, {{1, 5}}}))},
                      ForeignCase{"FlushedBegunWithNoByte", qd::encodeResumeState(withFlushed({{}, {{2, 0}}}))},
                      ForeignCase{"EmptyFile", qd::encodeResumeState(withTotal(0))},
                      ForeignCase{"NegativeLength", qd::encodeResumeState(withTotal(-5))}),
    [](const auto& info) { return std::string(info.param.name); });

// The text as an earlier version wrote it: version 2 named only flushed
// ranges (no "flushed-" and "system" lines), version 1 no ranges begun.
std::string earlierVersionText(const ResumeState& whole, int version) {
  std::string text = qd::encodeResumeState(whole);
  text = text.substr(0, text.find("flushed-written "));
  text.replace(text.find("state 3"), 7, "state " + std::to_string(version));
  if (version == 1) text.erase(text.find("partial \n"), 9);
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a, as the file's check
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char check[17];
  std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(h));
  return text + "check " + check + "\n";
}

TEST(ResumeStateDecode, AStateOfTheFirstVersionHoldsWholeRangesOnly) {
  std::string text = earlierVersionText(state({{0, 1}, {4, 4}}), 1);
  qd::DecodedState decoded = qd::decodeResumeState(text);
  ASSERT_TRUE(decoded.state) << decoded.error << "\n" << text;
  EXPECT_EQ(decoded.state->written, (std::vector<IndexRun>{{0, 1}, {4, 4}}));
  EXPECT_TRUE(decoded.state->partial.empty());
  // That version knew no ranges begun: one that names them is not its.
  std::string withBegunLine = text;
  withBegunLine.insert(withBegunLine.find("check "), "partial 2:5\n");
  EXPECT_FALSE(qd::decodeResumeState(withBegunLine).state);
}

TEST(ResumeStateDecode, AStateOfTheSecondVersionHeldOnlyFlushedRanges) {
  std::string text = earlierVersionText(withBegun({{0, 1}}, {{2, 5}}), 2);
  qd::DecodedState decoded = qd::decodeResumeState(text);
  ASSERT_TRUE(decoded.state) << decoded.error << "\n" << text;
  EXPECT_EQ(decoded.state->held(), (qd::HeldRanges{{{0, 1}}, {{2, 5}}}));
  EXPECT_EQ(decoded.state->flushed, decoded.state->held());
  EXPECT_EQ(qd::takenUpOn(*decoded.state, "any system").held(), decoded.state->held());
  std::string withSystemLine = text;
  withSystemLine.insert(withSystemLine.find("check "), "system x u1\n");
  EXPECT_FALSE(qd::decodeResumeState(withSystemLine).state);
}

// Bytes not yet flushed are there for as long as the system that holds them
// in memory runs and keeps the file system mounted: not after a restart.
struct TakenUpCase {
  const char* name;
  std::string writer;  // the state's system
  std::string now;     // the system of the run that takes it up
  bool whole;          // all it holds, or only what was flushed
};

class ResumeStateTakenUp : public ::testing::TestWithParam<TakenUpCase> {};

TEST_P(ResumeStateTakenUp, WholeOnlyOnTheSystemThatWroteIt) {
  const TakenUpCase& c = GetParam();
  ResumeState written = partlyFlushed(c.writer);
  ResumeState taken = qd::takenUpOn(written, c.now);
  EXPECT_EQ(taken.held(), c.whole ? written.held() : written.flushed);
  EXPECT_EQ(taken.flushed, written.flushed) << "what is on the disk stays named so";
}

INSTANTIATE_TEST_SUITE_P(
    Systems, ResumeStateTakenUp,
    ::testing::Values(TakenUpCase{"SameBootAndMount", "boot-a u18", "boot-a u18", true},
                      TakenUpCase{"AfterARestart", "boot-a u18", "boot-b u18", false},
                      TakenUpCase{"AfterTheFileSystemWasMountedAgain", "boot-a u18", "boot-a u19", false},
                      TakenUpCase{"OnASystemThatNamesNoBoot", "boot-a u18", "", false},
                      TakenUpCase{"FromAWriterThatNamedNoSystem", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResumeStateSystem, NamesThisBootAndTheFoldersMount) {
  std::string here = qd::systemToken(std::filesystem::temp_directory_path().string());
  if (here.empty()) GTEST_SKIP() << "this kernel names no boot or no mount of a file (statx)";
  EXPECT_EQ(here, qd::systemToken(std::filesystem::temp_directory_path().string()));
  EXPECT_EQ(here.substr(0, here.find(' ')), here.substr(0, qd::systemToken("/proc").find(' ')));
  EXPECT_NE(here, qd::systemToken("/proc")) << "another mount, the same token";
  EXPECT_EQ(qd::systemToken("/no/such/folder"), "");
}

TEST(ResumeStateEncode, KeepsNoStateForAValueWithALineBreak) {
  ResumeState s = state({});
  s.identity.validators.etag = "\"a\"\nwritten 0-5";
  EXPECT_EQ(qd::encodeResumeState(s), "");
}

// The text of a state file around `body`, as an earlier build wrote it.
std::string stateFileText(const std::string& body) {
  std::uint64_t h = 14695981039346656037ull;  // its checksum: FNV-1a, 64 bits
  for (unsigned char c : body) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char check[17];
  std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(h));
  return body + "check " + check + "\n";
}

void expectNoSecret(const std::string& text) {
  for (const char* secret : {"alice", "TOPSECRET"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST(ResumeStateSecrets, TheFileKeepsTheAddressWithoutUserPasswordQueryAndFragment) {
  for (const char* address : {"http://alice:pw-TOPSECRET@127.0.0.1:8080/v/a.bin?sig=TOPSECRET",
                              "http://alice:pw@TOPSECRET@127.0.0.1:8080/v/a.bin#TOPSECRET",
                              "http://alice:pw%40TOPSECRET@127.0.0.1:8080/v/a.bin"}) {
    ResumeState s = state({{0, 1}});
    s.identity.address = address;
    std::string text = qd::encodeResumeState(s);
    expectNoSecret(text);
    EXPECT_NE(text.find("\naddress http://127.0.0.1:8080/v/a.bin\n"), std::string::npos) << text;
    qd::DecodedState decoded = qd::decodeResumeState(text);
    ASSERT_TRUE(decoded.state) << decoded.error;
    EXPECT_EQ(decoded.state->identity.address, "http://127.0.0.1:8080/v/a.bin");
    EXPECT_EQ(decoded.state->identity.mismatch(s.identity), "") << "the same stream, asked with its secrets";
  }
}

TEST(ResumeStateSecrets, AStateOfAnEarlierBuildThatKeptTheUserIsReadInTheSafeForm) {
  std::string written = qd::encodeResumeState(state({{0, 1}}));
  std::string body = written.substr(0, written.rfind("check "));
  const std::string plain = "address http://127.0.0.1:8080/v/a.bin\n";
  body.replace(body.find(plain), plain.size(), "address http://alice:pw-TOPSECRET@127.0.0.1:8080/v/a.bin\n");
  qd::DecodedState decoded = qd::decodeResumeState(stateFileText(body));
  ASSERT_TRUE(decoded.state) << decoded.error;
  EXPECT_EQ(decoded.state->identity.address, "http://127.0.0.1:8080/v/a.bin");
  EXPECT_EQ(decoded.state->identity.mismatch(identity()), "");
}

TEST(ResumeStateSecrets, WhatTellsAnotherAddressShowsNoSecret) {
  ResumeIdentity held = identity();
  held.address = "http://alice:pw-TOPSECRET@127.0.0.1:8080/v/a.bin";
  ResumeIdentity now = identity();
  now.address = "http://alice:pw-TOPSECRET@127.0.0.1:8080/v/b.bin?sig=TOPSECRET";
  std::string why = held.mismatch(now);
  EXPECT_NE(why.find("the address was 'http://127.0.0.1:8080/v/a.bin'"), std::string::npos) << why;
  expectNoSecret(why);
}

struct MatchCase {
  const char* name;
  void (*change)(ResumeIdentity&);  // applied to the probe's identity
  bool same;
};

class ResumeIdentityMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ResumeIdentityMatch, ResumesOnlyTheSameFileCutTheSameWay) {
  ResumeIdentity held = identity();
  ResumeIdentity now = identity();
  GetParam().change(now);
  std::string why = held.mismatch(now);
  EXPECT_EQ(why.empty(), GetParam().same) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Probes, ResumeIdentityMatch,
    ::testing::Values(
        MatchCase{"Same", [](ResumeIdentity&) {}, true},
        MatchCase{"AnotherAddress", [](ResumeIdentity& i) { i.address = "http://127.0.0.1:8080/v/b.bin"; }, false},
        MatchCase{"AnotherHost", [](ResumeIdentity& i) { i.address = "http://127.0.0.2:8080/v/a.bin"; }, false},
        MatchCase{"AnotherSignature",
                  [](ResumeIdentity& i) { i.address = "http://127.0.0.1:8080/v/a.bin?sig=2&expire=9#t"; }, true},
        MatchCase{"WithAUserAndPassword",
                  [](ResumeIdentity& i) { i.address = "http://alice:pw@127.0.0.1:8080/v/a.bin"; }, true},
        MatchCase{"AnotherLength", [](ResumeIdentity& i) { i.total += 1; }, false},
        MatchCase{"AnotherRangeSize", [](ResumeIdentity& i) { i.rangeSize /= 2; }, false},
        MatchCase{"AnotherETag", [](ResumeIdentity& i) { i.validators.etag = "\"5f3c-a2\""; }, false},
        MatchCase{"AnotherDate", [](ResumeIdentity& i) { i.validators.lastModified = "Wed, 16 Dec 2026"; }, false},
        MatchCase{"ETagNowMissing", [](ResumeIdentity& i) { i.validators.etag.clear(); }, false},
        // A date held by one side only (too recent to be strong on the other) says nothing against the ETag.
        MatchCase{"DateHeldOnOneSideOnly", [](ResumeIdentity& i) { i.validators.lastModified.clear(); }, true},
        MatchCase{"NoValidatorsNow", [](ResumeIdentity& i) { i.validators = {}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResumeIdentityMatch, AFileWithoutAProvingValidatorIsNeverTheSame) {
  for (qd::FileValidators v : {qd::FileValidators{}, qd::FileValidators{"W/\"weak\"", ""},
                               qd::FileValidators{"W/\"weak\"", "Tue, 15 Dec 2026 08:12:31 GMT", false}}) {
    ResumeIdentity held = identity();
    held.validators = v;
    EXPECT_FALSE(held.validators.proveSameFile());
    EXPECT_NE(held.mismatch(held), "") << "validators '" << v.etag << "' '" << v.lastModified << "'";
  }
  qd::FileValidators weakWithDate{"W/\"weak\"", "Tue, 15 Dec 2026 08:12:31 GMT", true};
  EXPECT_TRUE(weakWithDate.proveSameFile()) << "a strong Last-Modified proves it when the ETag is weak";
}

// ---- The file on disk ----------------------------------------------------------------

class ResumeStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    partial_ = (dir_ / "video.mp4").string();  // the device root is "/": device paths are host paths
  }
  std::filesystem::path statePath() const { return qd::resumeStatePath(partial_); }

  test_files::TempFolder dir_{"resume-state"};
  std::string partial_;
};

TEST_F(ResumeStateFileTest, LiesBesideThePartialFile) {
  EXPECT_EQ(statePath(), dir_ / "video.mp4.resume");
  qd::ResumeStateFile file(partial_);
  EXPECT_FALSE(file.load().found);
  EXPECT_EQ(file.save(1, state({{0, 0}})), "");
  qd::LoadedState loaded = file.load();
  ASSERT_TRUE(loaded.state) << loaded.error;
  EXPECT_EQ(loaded.state->written, (std::vector<IndexRun>{{0, 0}}));
}

TEST_F(ResumeStateFileTest, AnOlderSaveNeverReplacesANewerOne) {
  qd::ResumeStateFile file(partial_);
  ASSERT_EQ(file.save(2, state({{0, 1}})), "");
  ASSERT_EQ(file.save(1, state({{0, 0}})), "");  // came late from another thread
  EXPECT_EQ(file.load().state->written, (std::vector<IndexRun>{{0, 1}}));
}

TEST_F(ResumeStateFileTest, NoSaveWritesAfterTheDownloadEnded) {
  qd::ResumeStateFile file(partial_);
  ASSERT_EQ(file.save(1, state({{0, 0}})), "");
  file.remove();
  EXPECT_FALSE(std::filesystem::exists(statePath()));
  ASSERT_EQ(file.save(2, state({{0, 1}})), "");
  EXPECT_FALSE(std::filesystem::exists(statePath())) << "a save after the end wrote the file again";
}

TEST_F(ResumeStateFileTest, ADiscardedStateIsWrittenAfreshByTheNextDownload) {
  qd::ResumeStateFile file(partial_);
  ASSERT_EQ(file.save(1, state({{0, 3}})), "");
  file.discard();
  EXPECT_FALSE(file.load().found);
  ASSERT_EQ(file.save(2, state({{1, 1}})), "");
  EXPECT_EQ(file.load().state->written, (std::vector<IndexRun>{{1, 1}}));
}

TEST_F(ResumeStateFileTest, RemovesWhatAKilledSaveLeftButNothingElse) {
  test_files::writeFile(statePath().string() + ".Ab12Cd", "half a state");
  test_files::writeFile(dir_ / "video.mp4", "partial");
  test_files::writeFile(dir_ / "video.mp4.resume-notes", "the person's own file");
  test_files::writeFile(dir_ / "video.mp4.landed", "the marks beside the state");
  qd::ResumeStateFile file(partial_);
  ASSERT_EQ(file.save(1, state({})), "");
  file.remove();
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"video.mp4", "video.mp4.resume-notes"}));
}

TEST_F(ResumeStateFileTest, UnflushedRangesAreTakenUpOnlyInTheBootAndMountThatWroteThem) {
  qd::ResumeStateFile file(partial_);
  if (file.system().empty()) GTEST_SKIP() << "this kernel names no boot or no mount of a file (statx)";
  ResumeState here = partlyFlushed(file.system());
  ASSERT_EQ(file.save(1, here), "");
  EXPECT_EQ(file.load().state->held(), here.held());
  EXPECT_TRUE(file.load().here);
  ASSERT_EQ(file.save(2, partlyFlushed("another-boot " + file.system().substr(file.system().find(' ') + 1))), "");
  EXPECT_EQ(file.load().state->held(), here.flushed);
  EXPECT_FALSE(file.load().here) << "the landed marks of another boot would be taken up";
}

TEST_F(ResumeStateFileTest, ADamagedFileIsFoundButNotTrusted) {
  test_files::writeFile(statePath(), qd::encodeResumeState(state({{0, 2}})).substr(0, 60));
  qd::LoadedState loaded = qd::ResumeStateFile(partial_).load();
  EXPECT_TRUE(loaded.found);
  EXPECT_FALSE(loaded.state);
  EXPECT_FALSE(loaded.error.empty());
}

TEST_F(ResumeStateFileTest, AFolderInItsPlaceIsNotAState) {
  std::filesystem::create_directories(statePath());
  qd::LoadedState loaded = qd::ResumeStateFile(partial_).load();
  EXPECT_TRUE(loaded.found);
  EXPECT_FALSE(loaded.state);
}

// ---- The ledger it comes from ------------------------------------------------------

TEST(RangeLedgerResume, HeldRangesCountAsWrittenAndComeBackAsRuns) {
  qd::RangeLedger ledger(identity().total);  // six ranges, the last of 17 bytes
  ASSERT_TRUE(ledger.hold({{0, 1}, {5, 5}}));
  EXPECT_EQ(ledger.writtenBytes(), 2 * kRangeSize + 17);
  EXPECT_FALSE(ledger.complete());
  EXPECT_TRUE(ledger.markWritten(3));
  EXPECT_FALSE(ledger.markWritten(5)) << "a held range was written again";
  EXPECT_EQ(ledger.writtenRuns(), (std::vector<IndexRun>{{0, 1}, {3, 3}, {5, 5}}));
  EXPECT_TRUE(ledger.markWritten(2));
  EXPECT_TRUE(ledger.markWritten(4));
  EXPECT_TRUE(ledger.complete());
  EXPECT_EQ(ledger.writtenRuns(), (std::vector<IndexRun>{{0, 5}}));
}

TEST(RangeLedgerResume, ARangeBegunHoldsItsStartUntilItIsWritten) {
  qd::RangeLedger ledger(identity().total);  // six ranges, the last of 17 bytes
  ASSERT_TRUE(ledger.hold({{0, 0}}, {{2, 100}, {5, 16}}));
  EXPECT_EQ(ledger.heldOf(2), 100);
  EXPECT_EQ(ledger.heldBytes(), kRangeSize + 116);
  EXPECT_TRUE(ledger.holdStart(2, 50)) << "a range begun never goes back";
  EXPECT_EQ(ledger.heldOf(2), 100);
  EXPECT_TRUE(ledger.holdStart(2, 4096));
  EXPECT_FALSE(ledger.holdStart(0, 5)) << "a written range is no range begun";
  EXPECT_FALSE(ledger.holdStart(5, 17)) << "all of a range's bytes are no start of it";
  EXPECT_EQ(ledger.partialRanges(), (std::vector<qd::PartialRange>{{2, 4096}, {5, 16}}));
  EXPECT_TRUE(ledger.markWritten(2));
  EXPECT_EQ(ledger.heldOf(2), kRangeSize);
  EXPECT_EQ(ledger.heldBytes(), 2 * kRangeSize + 16);
  EXPECT_EQ(ledger.partialRanges(), (std::vector<qd::PartialRange>{{5, 16}}));
}

TEST(RangeLedgerResume, HoldsNothingWhenARunLiesOutsideThePlan) {
  qd::RangeLedger ledger(3 * kRangeSize);
  EXPECT_FALSE(ledger.hold({{0, 0}, {2, 3}}));
  EXPECT_FALSE(ledger.hold({{0, 0}}, {{1, kRangeSize}})) << "a range begun with all its bytes";
  EXPECT_EQ(ledger.writtenBytes(), 0);
  EXPECT_EQ(ledger.heldBytes(), 0);
  EXPECT_TRUE(ledger.writtenRuns().empty());
}

}  // namespace
