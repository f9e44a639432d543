/*
 * Checks the segmentation plan alone, without writing any files. Plan builds a synthetic movie,
 * decodes it and takes it through the same steps as a real run: choose tracks, choose start
 * samples, compute intervals. StartSamples and Intervals then reduce a track's plan to plain
 * numbers that the case tables can list. An error from any step comes back through Plan, so the
 * refusal tests compare its message.
 */
#include "core/platform/mp4ffseg/segmenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/platform/mp4ffseg/testing/mp4_builder.h"
#include "core/platform/mp4ffseg/validate.h"

namespace brendolax::mp4ffseg {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// A movie decoded and planned, kept together since the plan points into the file.
struct Planned {
  // On the heap so that the File keeps its address when Planned is moved out of Plan; the
  // segmenter's pointers into it would otherwise dangle.
  std::unique_ptr<File> file;
  Segmenter segmenter;
};

base::Result<Planned> Plan(const SyntheticMovie& movie, uint32_t target_ms) {
  const std::vector<uint8_t> bytes = BuildMp4(movie);
  BytesReadSeeker stream(bytes);
  Planned p{std::make_unique<File>(BX_TRY(SafeDecodeFile(stream))), {}};
  p.segmenter = BX_TRY(NewSegmenter(*p.file));
  const SegmentStarts starts = BX_TRY(GetSegmentStartsFromVideo(p.segmenter, target_ms));
  BX_TRY(p.segmenter.SetTargetSegmentation(starts.video_time_scale, starts.points));
  return p;
}

std::vector<uint32_t> StartSamples(const Track& t) {
  std::vector<uint32_t> out;
  for (const SampleInterval& iv : t.segments) out.push_back(iv.start_nr);
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> Intervals(const Track& t) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const SampleInterval& iv : t.segments) {
    // Sample numbers start at 1, so {0, 0} cannot be mistaken for a real interval.
    out.push_back(iv.Empty() ? std::pair<uint32_t, uint32_t>{0, 0}
                             : std::pair{iv.start_nr, iv.end_nr});
  }
  return out;
}

// One-second video samples with sync samples at 0, 10, 11, 12 and 20 s.
SyntheticTrack IrregularKeyFrames() {
  // Sample n decodes at n - 1 seconds, so sync sample 11 is the one at 10 s.
  SyntheticTrack v = UniformTrack("vide", 1, 1000, 21, 1000, 10);
  v.sync = std::vector<uint32_t>{1, 11, 12, 13, 21};
  return v;
}

TEST(SegmenterTest, SegmentsStartWhereTheThresholdIsReached) {
  SyntheticTrack no_sync = UniformTrack("vide", 1, 1000, 5, 40, 10);
  SyntheticTrack empty_sync = no_sync;
  empty_sync.sync = std::vector<uint32_t>{};
  SyntheticTrack late_key = UniformTrack("vide", 1, 1000, 6, 40, 10);
  // The key frames at 80 and 160 ms give two sync points, yet the first interval still begins at
  // sample 1 and runs to 4.
  late_key.sync = std::vector<uint32_t>{3, 5};
  // In the 100 ms case the samples lie at 0, 40, 80, 120 and 160 ms. Sample 1 meets threshold 0,
  // sample 4 is the first at or past 100, and nothing reaches 200.
  const struct {
    const char* name;
    SyntheticTrack video;
    uint32_t target_ms;
    std::vector<uint32_t> starts;
  } cases[] = {
      // Thresholds 0, 6, 12, 18, 24 s: the key frame at 11 s lies below 12.
      {"irregular key frames", IrregularKeyFrames(), 6000, {1, 11, 13, 21}},
      {"target 0: every key frame", IrregularKeyFrames(), 0, {1, 11, 12, 13, 21}},
      {"no sync table: every sample", no_sync, 5, {1, 2, 3, 4, 5}},
      {"no sync table, 100 ms", no_sync, 100, {1, 4}},
      {"empty sync table", empty_sync, 5, {1, 2, 3, 4, 5}},
      // Samples ahead of the first key frame join the first segment.
      {"first key frame is sample 3", late_key, 5, {1, 5}},
  };
  for (const auto& c : cases) {
    auto p = Plan({{c.video}}, c.target_ms);
    ASSERT_TRUE(p) << c.name << ": " << p.error().Message();
    EXPECT_THAT(StartSamples(p->segmenter.tracks[0]), ElementsAreArray(c.starts)) << c.name;
    EXPECT_EQ(p->segmenter.nr_segs, static_cast<int>(c.starts.size())) << c.name;
  }
}

TEST(SegmenterTest, AudioIsCutAtTheVideoSegmentTimes) {
  SyntheticTrack video = UniformTrack("vide", 1, 1000, 10, 100, 10);
  video.sync = std::vector<uint32_t>{1, 3, 5, 7, 9};
  // Segment 2 starts at video tick 200. At 8000 ticks a second that is 1600, where audio sample 3
  // begins, so the first interval ends at 2. Audio that ends early fails the lookup for tick 400
  // and gives its remaining samples to segment 2; audio that runs on leaves its surplus in the
  // last interval.
  const struct {
    const char* name;
    SyntheticTrack audio;
    std::vector<std::pair<uint32_t, uint32_t>> intervals;  // {0, 0}: empty
  } cases[] = {
      {"same length, other time scale",
       UniformTrack("soun", 2, 8000, 10, 800, 4),
       {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}},
      {"ends early",
       UniformTrack("soun", 2, 1000, 4, 100, 4),
       {{1, 2}, {3, 4}, {0, 0}, {0, 0}, {0, 0}}},
      {"runs past the video",
       UniformTrack("soun", 2, 1000, 15, 100, 4),
       {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 15}}},
      {"no samples",
       UniformTrack("soun", 2, 1000, 0, 100, 4),
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    auto p = Plan({{video, c.audio}}, 5);
    ASSERT_TRUE(p) << c.name << ": " << p.error().Message();
    EXPECT_THAT(Intervals(p->segmenter.tracks[1]), ElementsAreArray(c.intervals)) << c.name;
  }
}

TEST(SegmenterTest, KeepsAudioAndVideoTracksInSourceOrder) {
  SyntheticTrack audio = UniformTrack("soun", 1, 1000, 2, 100, 4);
  audio.language = "deu";
  // Neither audio nor video, so it is dropped and the video moves up to index 1.
  SyntheticTrack subtitles = UniformTrack("sbtl", 2, 1000, 2, 100, 4);
  SyntheticTrack video = UniformTrack("vide", 3, 1000, 2, 100, 4);
  video.elng = "en-US";
  auto p = Plan({{audio, subtitles, video}}, 5);
  ASSERT_TRUE(p) << p.error().Message();
  ASSERT_EQ(p->segmenter.tracks.size(), 2u);
  EXPECT_EQ(p->segmenter.tracks[0].track_type, "audio");
  EXPECT_EQ(p->segmenter.tracks[0].lang, "deu");
  EXPECT_EQ(p->segmenter.tracks[1].track_type, "video");
  EXPECT_EQ(p->segmenter.tracks[1].lang, "en-US");  // the extended tag wins over mdhd
}

TEST(SegmenterTest, DurationsInWholeMilliseconds) {
  // Three ticks a second: a segment of 2 ticks lasts 666 ms.
  SyntheticTrack video = UniformTrack("vide", 1, 3, 4, 1, 10);
  video.sync = std::vector<uint32_t>{1, 3};
  auto p = Plan({{video}}, 5);
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_THAT(SegmentDurationsMs(p->segmenter.tracks[0]), ElementsAre(666, 666));
}

TEST(SegmenterTest, RefusesVideoWithoutTimeScale) {
  // With scale 0 the step is one tick, so the samples at ticks 0 to 3 all start segments. The
  // refusal comes only when the intervals are computed, hence the 4 in the message.
  SyntheticTrack video = UniformTrack("vide", 1, 0, 4, 1, 10);
  auto p = Plan({{video}}, 5);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message(), "video time scale 0 with 4 segments");
}

TEST(SegmenterTest, RefusesContradictingTablesOfAKeptTrack) {
  SyntheticTrack video = UniformTrack("vide", 1, 1000, 5, 40, 10);
  // Three durations remain for five samples. The mismatch is found while the sample table is
  // built, and NewSegmenter puts the trak number in front.
  video.durations.resize(3);
  auto p = Plan({{video}}, 5);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message(), "trak 1: stts covers 3 samples, fewer than the 5 of stsz");
}

}  // namespace
}  // namespace brendolax::mp4ffseg
