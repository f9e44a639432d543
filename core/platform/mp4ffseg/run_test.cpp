/*
 * Runs RunWithLogger from end to end and checks the files, the returned list and the error texts.
 * The RunTest fixture shares one encoded clip between its tests and opens it anew for each run,
 * while the RunErrorsTest cases feed byte vectors through BytesReadSeeker. Tests that write use
 * their own prefix or folder, so that no run finds the files of another.
 */
#include "core/platform/mp4ffseg/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/mp4ffseg/testing/ffmpeg_clip.h"
#include "core/platform/mp4ffseg/testing/mp4_builder.h"
#include "core/platform/mp4ffseg/testing/segment_reader.h"

namespace brendolax::mp4ffseg {
namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;

constexpr uint32_t kSyncSampleFlags = 0x02000000;

// One 10 s H.264/AAC clip with a key frame every 2 s, made once for the suite.
class RunTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new base::testing::TempFolder();
    clip_ = dir_->Join("clip.mp4");
    // The clip has 250 frames in 10 s, 25 a second, so the 2 s between key frames are 50 frames.
    ASSERT_TRUE(MakeClip(clip_, 10, 50));
  }
  static void TearDownTestSuite() { delete dir_; }

  // The temporary LogCapture of the default argument lives until the full expression holding the
  // call ends, so it outlasts the run. The stream is local and is closed on return, after the
  // segments have been written.
  base::Result<std::vector<Segment>> Run(const std::string& prefix, uint32_t target_ms,
                                         const base::Logger& logger = base::LogCapture().logger()) {
    auto stream = FileReadSeeker::Open(clip_);
    if (!stream) return stream.error();
    return RunWithLogger(*stream, prefix, target_ms, logger);
  }

  // A pointer lets the folder object be made and destroyed with the suite instead of with the
  // program's static objects.
  static base::testing::TempFolder* dir_;
  static std::string clip_;
};
base::testing::TempFolder* RunTest::dir_ = nullptr;
std::string RunTest::clip_;

struct TargetCase {
  uint32_t target_ms;
  std::vector<uint64_t> starts_ms;
  std::vector<uint64_t> durations_ms;
};

// Entry 0 of the expected vectors is the init segment, with start and duration 0, so media segment
// k is compared with entry k. A target of 5 ms or 0 is shorter than the key frame distance and
// cuts at all five key frames; 6000 leaves two segments, of 6 s and of the remaining 4 s.
TEST_F(RunTest, ListsInitAndMediaSegmentsAtKeyFrames) {
  const TargetCase cases[] = {
      {5, {0, 0, 2000, 4000, 6000, 8000}, {0, 2000, 2000, 2000, 2000, 2000}},
      {0, {0, 0, 2000, 4000, 6000, 8000}, {0, 2000, 2000, 2000, 2000, 2000}},
      // The threshold grows by 6 s a segment: the key frames at 2 and 4 s lie below it.
      {6000, {0, 0, 6000}, {0, 6000, 4000}},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.target_ms);
    // The prefix is itself made a folder. That also creates its parent, where files such as
    // 1920le_0000.mp4 go, and lets the last check show that nothing was put inside.
    const std::string prefix = dir_->Join("t" + std::to_string(c.target_ms) + "/1920le");
    std::filesystem::create_directories(prefix);
    auto segments = Run(prefix, c.target_ms);
    ASSERT_TRUE(segments) << segments.error().Message();
    ASSERT_EQ(segments->size(), c.starts_ms.size());
    for (size_t i = 0; i < segments->size(); ++i) {
      const Segment& s = (*segments)[i];
      EXPECT_EQ(s.index, static_cast<int>(i));
      EXPECT_EQ(s.is_init, i == 0);
      EXPECT_EQ(s.path,
                i == 0 ? prefix + "_0000.mp4" : MediaSegmentPath(prefix, static_cast<int>(i)));
      EXPECT_EQ(s.start_ms, c.starts_ms[i]);
      EXPECT_EQ(s.duration_ms, c.durations_ms[i]);
      EXPECT_EQ(s.size, std::filesystem::file_size(s.path));
    }
    // The segments land beside the prefix folder, not inside it.
    EXPECT_TRUE(std::filesystem::is_empty(prefix));
  }
}

// Joins the files in list order, which puts the init segment first, and checks that the result
// decodes to as many frames as the clip. Each media segment is also parsed alone on the way.
TEST_F(RunTest, SegmentsConcatenateToTheSourceFrames) {
  base::LogCapture log;
  auto segments = Run(dir_->Join("web"), 5, log.logger());
  ASSERT_TRUE(segments) << segments.error().Message();
  // The total counts the init segment as well: 1 + 5 media segments.
  EXPECT_THAT(log.Text(), HasSubstr("msg=\"[mp4ffseg] Run complete\" total_segments=6"));

  std::vector<uint8_t> joined;
  for (const Segment& s : *segments) {
    const std::vector<uint8_t> bytes = ReadFileBytes(s.path);
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    // The init segment belongs in the joined bytes but has no fragment to parse.
    if (s.is_init) continue;
    auto info = ReadMediaSegment(bytes);
    ASSERT_TRUE(info) << info.error().Message();
    EXPECT_EQ(info->sequence_number, static_cast<uint32_t>(s.index));
    // Video (12800 ticks a second) first, starting on a key frame; then the audio
    // (8000 Hz) from the first frame at or after the segment's start.
    ASSERT_EQ(info->trafs.size(), 2u);
    ASSERT_FALSE(info->trafs[0].samples.empty());
    EXPECT_EQ(info->trafs[0].samples[0].flags, kSyncSampleFlags);
    // Ticks become milliseconds: a segment that starts at tick 25600 gives 25600 * 1000 / 12800 =
    // 2000.
    EXPECT_EQ(info->trafs[0].base_decode_time * 1000 / 12800, s.start_ms);
    const uint64_t audio_ms = info->trafs[1].base_decode_time * 1000 / 8000;
    EXPECT_GE(audio_ms, s.start_ms);
    // 1024 samples at 8000 Hz last 128 ms, so a later start would mean that a whole audio frame
    // had been skipped.
    EXPECT_LT(audio_ms, s.start_ms + 128);  // one AAC frame of 1024 samples
  }
  const std::string concatenated = dir_->Join("joined.mp4");
  WriteFileBytes(concatenated, joined);

  // The null output decodes everything and keeps nothing, and -xerror makes ffmpeg stop with a
  // failure at an error it would otherwise pass over.
  auto decoded = RunFfmpeg({"-xerror", "-i", concatenated, "-f", "null", "-"});
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(*decoded, "");
  auto frames = CountVideoFrames(concatenated);
  ASSERT_TRUE(frames) << frames.error().Message();
  EXPECT_EQ(*frames, *CountVideoFrames(clip_));
  // The fixed number catches a clip that was itself made too short, which the comparison above
  // would accept.
  EXPECT_EQ(*frames, 250);
}

// Each case must fail with an error that begins with the given text, which tells which step
// refused it: decoding, building the segmenter or planning.
TEST(RunErrorsTest, RefusesInputsItCannotCut) {
  SyntheticMovie audio_only;
  audio_only.tracks = {UniformTrack("soun", 1, 8000, 4, 1024, 10)};
  const std::vector<uint8_t> valid = BuildMp4({{UniformTrack("vide", 1, 1000, 4, 40, 10)}});
  const std::vector<uint8_t> free_box = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
  // The cut at byte 20 has to fall on the end of the ftyp box that BuildMp4 writes; otherwise the
  // joined cases would hold broken boxes and fail for another reason.
  const std::vector<uint8_t> ftyp(valid.begin(), valid.begin() + 20);
  const std::vector<uint8_t> moov_and_rest(valid.begin() + 20, valid.end());
  const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<uint8_t> many_boxes;
  // The moov box is present behind these 800 bytes, yet the expected error calls it missing: the
  // search for it gives up before it has passed 100 boxes.
  for (int i = 0; i < 100; ++i)
    many_boxes.insert(many_boxes.end(), free_box.begin(), free_box.end());
  // A box size of 0 means that the box reaches to the end of the file, so a moov placed after it
  // counts as part of its content.
  const std::vector<uint8_t> to_end = {0, 0, 0, 0, 'j', 'u', 'n', 'k'};
  std::vector<uint8_t> fragmented =
      ReadFileBytes(std::string(BX_MP4FFSEG_SEEDS) + "/fragmented.mp4");
  // Three bytes less leave the last box, mdat, claiming more than the file holds.
  std::vector<uint8_t> truncated(valid.begin(), valid.end() - 3);

  const std::string missing_moov =
      "error decoding file: MP4 validation failed: invalid MP4 file: missing moov box (required "
      "for valid MP4)";
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
  } cases[] = {
      {"empty",
       {},
       "error decoding file: MP4 validation failed: cannot read file header: unexpected EOF"},
      {"free first", join({free_box, valid}),
       "error decoding file: MP4 validation failed: invalid MP4 file: missing ftyp box, found "
       "\"free\" instead"},
      {"moov behind a box to the end", join({ftyp, to_end, moov_and_rest}), missing_moov},
      {"moov behind 100 boxes", join({ftyp, many_boxes, moov_and_rest}), missing_moov},
      {"cut short", truncated, "error decoding file: box \"mdat\" at"},
      {"fragmented", fragmented, "error creating segmenter: segmented input file not supported"},
      {"audio only", BuildMp4(audio_only), "Cannot handle case with no video track yet"},
  };
  base::testing::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BytesReadSeeker stream(c.bytes);
    auto segments = RunWithLogger(stream, dir.Join("x"), 5, base::LogCapture().logger());
    ASSERT_FALSE(segments);
    // Only the start is compared, as the mdat error goes on with details of the box.
    EXPECT_THAT(segments.error().Message(), testing::StartsWith(c.error));
  }
}

TEST(RunErrorsTest, SamplesEachLongerThanTheTargetCannotBecomeAFileEach) {
  base::testing::TempFolder dir;
  // 100,001 one-byte samples of 5 s each, all key frames: one segment a sample.
  const std::vector<uint8_t> bytes = BuildMp4({{UniformTrack("vide", 1, 1000, 100'001, 5000, 1)}});
  BytesReadSeeker stream(bytes);
  // The duration alone would allow 500,005,000 / 2000 + 2 = 250,004 segments, more than the
  // 100,001 planned. The limit by source size is what must refuse this plan.
  auto segments = RunWithLogger(stream, dir.Join("v"), 2000, base::LogCapture().logger());
  ASSERT_FALSE(segments);
  EXPECT_THAT(segments.error().Message(),
              testing::MatchesRegex("too many segments: 100001 planned for [0-9]+ bytes lasting "
                                    "500005000 ms, at most [0-9]+"));
  // The refusal comes before the init segment is written, so the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // 60,000 / 2000 + 2 = 32 is below the limit by size, 10,000,000 / 256 + 1 = 39,063.
  EXPECT_EQ(MaxSegments(10'000'000, 60'000, 2000), 32u) << "a minute of video";
  // Here the size decides: 2560 / 256 + 1 = 11.
  EXPECT_EQ(MaxSegments(2560, 60'000, 2000), 11u) << "ten bytes a second";
  EXPECT_EQ(MaxSegments(0, 0, 2000), 1u);
}

// A video track without samples is not an error: the plan has no start points, which no limit
// refuses, and the list ends after the init segment.
TEST(RunErrorsTest, VideoWithoutSamplesGivesTheInitSegmentOnly) {
  base::testing::TempFolder dir;
  const std::vector<uint8_t> bytes = BuildMp4({{UniformTrack("vide", 1, 1000, 0, 40, 10)}});
  BytesReadSeeker stream(bytes);
  auto segments = RunWithLogger(stream, dir.Join("v"), 5, base::LogCapture().logger());
  ASSERT_TRUE(segments) << segments.error().Message();
  ASSERT_EQ(segments->size(), 1u);
  EXPECT_TRUE((*segments)[0].is_init);
  EXPECT_GT((*segments)[0].size, 0u);
}

}  // namespace
}  // namespace brendolax::mp4ffseg
