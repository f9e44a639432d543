/*
 * Runs the segmenter over small MP4 sources built in memory and checks the files it leaves in a
 * temporary folder. Run keeps the source bytes in source_ and writes under the prefix "rep";
 * ReadSegment then loads one media segment into bytes_, and DataMatches compares that buffer with
 * the byte pattern expected for each source sample, so the three have to be called in that order.
 * Other tests check sample flags from hand-made tables, the boxes of the init segment through a
 * path lookup, and the file names.
 */
#include "core/platform/mp4ffseg/segment_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/format.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/mp4ffseg/byte_cursor.h"
#include "core/platform/mp4ffseg/child_boxes.h"
#include "core/platform/mp4ffseg/decode.h"
#include "core/platform/mp4ffseg/run.h"
#include "core/platform/mp4ffseg/testing/ffmpeg_clip.h"
#include "core/platform/mp4ffseg/testing/mp4_builder.h"
#include "core/platform/mp4ffseg/testing/segment_reader.h"

namespace brendolax::mp4ffseg {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class SegmentWriterTest : public testing::Test {
 protected:
  // The default target of 5 ms is far below the 200 ms between the sync samples of AudioThenVideo,
  // so each of them starts a segment of its own.
  base::Result<std::vector<Segment>> Run(const SyntheticMovie& movie, uint32_t target_ms = 5) {
    source_ = BuildMp4(movie);
    BytesReadSeeker stream(source_);
    return RunWithLogger(stream, dir_.Join("rep"), target_ms, base::LogCapture().logger());
  }

  // Replaces bytes_, so DataMatches works on the segment read last. A segment that cannot be
  // parsed records a test failure and gives back an empty info, which is why callers assert on the
  // number of trafs before indexing.
  MediaSegmentInfo ReadSegment(int k) {
    bytes_ = ReadFileBytes(MediaSegmentPath(dir_.Join("rep"), k));
    auto info = ReadMediaSegment(bytes_);
    EXPECT_TRUE(info) << info.error().Message();
    return info.value_or(MediaSegmentInfo{});
  }

  // Whether the traf's data offset points at the bytes of source samples first, first+1 ...
  // of the track with that index in the source.
  bool DataMatches(const MediaSegmentInfo& info, const TrackFragmentInfo& traf, size_t source_track,
                   uint32_t first) {
    // The data offset counts from the start of the moof. From there the position runs on without a
    // reset, so the track's samples must lie back to back.
    size_t pos = info.moof_start + static_cast<size_t>(traf.data_offset);
    for (size_t i = 0; i < traf.samples.size(); ++i) {
      for (uint32_t b = 0; b < traf.samples[i].size; ++b) {
        // The bound is tested before the byte is read, so a wrong offset or size ends in false
        // instead of a read past the buffer.
        if (pos >= bytes_.size() ||
            bytes_[pos++] != SampleByte(source_track, first + static_cast<uint32_t>(i))) {
          return false;
        }
      }
    }
    return true;
  }

  base::testing::TempFolder dir_;
  std::vector<uint8_t> source_;
  std::vector<uint8_t> bytes_;
};

// Audio (source track ID 2) four samples long, video (ID 5) with a key frame every two
// of its ten samples: five segments, the audio used up after the second.
SyntheticMovie AudioThenVideo() {
  SyntheticTrack audio = UniformTrack("soun", 2, 1000, 4, 100, 3);
  SyntheticTrack video = UniformTrack("vide", 5, 1000, 10, 100, 0);
  // Sizes 5 to 14 are all different, so a sample that is swapped or skipped shows in the sizes as
  // well as in the bytes.
  for (uint32_t i = 0; i < 10; ++i) video.sizes[i] = 5 + i;
  video.sync = std::vector<uint32_t>{1, 3, 5, 7, 9};
  // Only the samples between key frames are shifted. Key frames present at their decode times 0,
  // 200, 400, 600 and 800, which keeps the segment starts easy to predict.
  video.composition_offsets = {0, 200, 0, 200, 0, 200, 0, 200, 0, 200};
  // Chunks of three do not line up with segments of two: samples 3 and 4 share a segment but lie
  // in different chunks.
  video.samples_per_chunk = 3;
  return {{audio, video}};
}

TEST_F(SegmentWriterTest, NumbersTracksInSourceOrderAndPutsTheirSamplesInOrder) {
  auto segments = Run(AudioThenVideo());
  ASSERT_TRUE(segments) << segments.error().Message();
  ASSERT_EQ(segments->size(), 6u);

  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const MediaSegmentInfo info = ReadSegment(k);
    EXPECT_THAT(info.top_level, ElementsAre(FourCC("styp"), FourCC("moof"), FourCC("mdat")));
    EXPECT_THAT(info.styp_brands, ElementsAre(FourCC("cmfs"), FourCC("dash"), FourCC("msdh")));
    EXPECT_EQ(info.sequence_number, static_cast<uint32_t>(k));
    ASSERT_EQ(info.trafs.size(), 2u);
    const TrackFragmentInfo& audio = info.trafs[0];
    const TrackFragmentInfo& video = info.trafs[1];
    // Output IDs count the kept tracks from 1; the source IDs 2 and 5 are not carried over.
    EXPECT_EQ(audio.track_id, 1u);
    EXPECT_EQ(video.track_id, 2u);
    EXPECT_EQ(video.tfhd_flags, 0x020000u);
    // Segment k holds samples 2k-1 and 2k of both tracks. For k = 2 that is 3 and 4, with decode
    // time 200 and a first video size of 7.
    const uint32_t first = 2 * k - 1;
    EXPECT_EQ(audio.base_decode_time, (first - 1) * 100u);
    EXPECT_EQ(video.base_decode_time, (first - 1) * 100u);
    ASSERT_EQ(video.samples.size(), 2u);
    EXPECT_EQ(video.samples[0].size, 5 + first - 1);
    EXPECT_EQ(video.samples[1].duration, 100u);
    EXPECT_EQ(video.samples[1].composition_offset, 200);
    EXPECT_EQ(video.samples[0].flags, 0x02000000u);
    EXPECT_EQ(video.samples[1].flags, 0x00010000u);
    // The audio's bytes come first in the mdat, then the video's.
    EXPECT_TRUE(DataMatches(info, audio, 0, first));
    EXPECT_TRUE(DataMatches(info, video, 1, first));
    EXPECT_LT(audio.data_offset, video.data_offset);
  }
}

TEST_F(SegmentWriterTest, AnEndedTrackKeepsAnEmptyTrackFragment) {
  ASSERT_TRUE(Run(AudioThenVideo()));
  // The four audio samples are used up by segment 2. From 3 on the audio traf stays without a
  // trun, and with no first sample to take a time from its decode time is 0.
  for (int k = 3; k <= 5; ++k) {
    const MediaSegmentInfo info = ReadSegment(k);
    ASSERT_EQ(info.trafs.size(), 2u);
    EXPECT_EQ(info.trafs[0].track_id, 1u);
    EXPECT_FALSE(info.trafs[0].has_trun) << k;
    EXPECT_EQ(info.trafs[0].base_decode_time, 0u) << k;
    EXPECT_TRUE(DataMatches(info, info.trafs[1], 1, 2 * k - 1)) << k;
  }
}

TEST_F(SegmentWriterTest, ReadsSamplesFromEveryMediaDataBox) {
  SyntheticMovie movie = AudioThenVideo();
  // A sample may now lie in any of several mdat payloads, so the bounds check must not stop at the
  // first one.
  movie.split_media_data = true;
  ASSERT_TRUE(Run(movie));
  for (int k = 1; k <= 5; ++k) {
    const MediaSegmentInfo info = ReadSegment(k);
    EXPECT_TRUE(DataMatches(info, info.trafs[1], 1, 2 * k - 1)) << k;
  }
}

TEST_F(SegmentWriterTest, DecodeTimesPast32BitsGetAVersion1Tfdt) {
  // Without a sync table each sample starts a segment. Sample 2 decodes at 3,000,000,000, which
  // still fits 32 bits; sample 3 decodes at 6,000,000,000, above the limit of 4,294,967,295, and
  // needs the 64-bit field.
  SyntheticTrack video = UniformTrack("vide", 1, 1000, 3, 3'000'000'000u, 4);
  auto segments = Run({{video}});
  ASSERT_TRUE(segments) << segments.error().Message();
  EXPECT_EQ(ReadSegment(2).trafs[0].tfdt_version, 0);
  const MediaSegmentInfo third = ReadSegment(3);
  EXPECT_EQ(third.trafs[0].tfdt_version, 1);
  EXPECT_EQ(third.trafs[0].base_decode_time, 6'000'000'000u);
}

TEST_F(SegmentWriterTest, RefusesSamplesOutsideTheMediaData) {
  std::vector<uint8_t> bytes = BuildMp4(AudioThenVideo());
  // Renaming the box keeps its size, so the file still parses and the chunk offsets still point at
  // the same bytes, but those bytes no longer belong to an mdat.
  const size_t mdat = std::string(bytes.begin(), bytes.end()).rfind("mdat");
  std::copy_n("free", 4, bytes.begin() + static_cast<std::ptrdiff_t>(mdat));
  BytesReadSeeker stream(bytes);
  auto segments = RunWithLogger(stream, dir_.Join("rep"), 5, base::LogCapture().logger());
  ASSERT_FALSE(segments);
  EXPECT_THAT(segments.error().Message(),
              HasSubstr("sample data out of bounds: sample 1 at offset="));
}

// A source whose reads fail from a position on.
class FailingReader : public ReadSeeker {
 public:
  FailingReader(std::span<const uint8_t> data, int64_t fail_from)
      : inner_(data), fail_from_(fail_from) {}
  base::Result<size_t> Read(std::span<uint8_t> buffer) override {
    // Seeking by 0 from the current position reports it without moving. Only the start of a read
    // is compared, so one that begins before fail_from_ passes even if it reaches beyond it. Seeks
    // keep working, which makes the read the step that fails.
    if (BX_TRY(inner_.Seek(0, Whence::kCurrent)) >= fail_from_) return base::Error("disk gone");
    return inner_.Read(buffer);
  }
  base::Result<int64_t> Seek(int64_t offset, Whence whence) override {
    return inner_.Seek(offset, whence);
  }

 private:
  BytesReadSeeker inner_;
  int64_t fail_from_;
};

TEST_F(SegmentWriterTest, AFailedRunLeavesNeitherHalfWrittenNorFinishedFiles) {
  const std::vector<uint8_t> bytes = BuildMp4(AudioThenVideo());
  // A separate reader that does not fail supplies the tables from which the failing offset is
  // worked out.
  BytesReadSeeker plain(bytes);
  const File file = *DecodeFile(plain);
  // The second segment begins with audio sample 3, which lies behind every sample of the
  // first segment.
  const int64_t third_audio =
      static_cast<int64_t>(*SampleTable::New(file.moov.traks[0].stbl, file.size)->Offset(3));
  FailingReader stream(bytes, third_audio);
  auto segments = RunWithLogger(stream, dir_.Join("rep"), 5, base::LogCapture().logger());
  ASSERT_FALSE(segments);
  EXPECT_THAT(segments.error().Message(),
              HasSubstr(base::Sprintf("read sample data at offset %d: disk gone", third_audio)));
  // The init segment and the first media segment were whole: they go with the run.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST(SegmentFlagsTest, FlagsFromSyncAndDependencyTables) {
  Stbl base;
  // Four one-byte samples in a single chunk at offset 0, the least that makes a valid table; the
  // cases differ only in the two optional tables added to it.
  base.stsz = Stsz{1, 4, {}};
  base.stts = std::vector<SttsEntry>{{4, 1}};
  base.stsc = std::vector<StscEntry>{{1, 4, 1}};
  base.chunk_offsets = std::vector<uint64_t>{0};
  // An absent sync table leaves the flags at 0, while an empty one marks every sample as non-sync
  // with 0x00010000. A dependency byte lands 20 bits up and is combined with that bit: 0x14
  // becomes 0x01400000, and sample 2, not in the sync table, ends as 0x01410000.
  const struct {
    const char* name;
    std::optional<std::vector<uint32_t>> stss;
    std::optional<std::vector<uint8_t>> sdtp;
    std::vector<uint32_t> flags;
  } cases[] = {
      {"no tables", std::nullopt, std::nullopt, {0, 0, 0, 0}},
      {"sync table",
       std::vector<uint32_t>{1, 3},
       std::nullopt,
       {0x02000000, 0x00010000, 0x02000000, 0x00010000}},
      {"empty sync table",
       std::vector<uint32_t>{},
       std::nullopt,
       {0x00010000, 0x00010000, 0x00010000, 0x00010000}},
      // Sample 4 has no dependency byte and keeps its sync-table flags.
      {"dependency bytes",
       std::vector<uint32_t>{1},
       std::vector<uint8_t>{0x20, 0x14, 0x98},
       {0x02000000, 0x01410000, 0x09810000, 0x00010000}},
  };
  for (const auto& c : cases) {
    Stbl stbl = base;
    stbl.stss = c.stss;
    stbl.sdtp = c.sdtp;
    auto table = SampleTable::New(stbl, 100);
    ASSERT_TRUE(table) << c.name;
    std::vector<uint32_t> flags;
    for (uint32_t n = 1; n <= 4; ++n) flags.push_back(TranslateSampleFlagsForFragment(*table, n));
    EXPECT_EQ(flags, c.flags) << c.name;
  }
}

// The payloads of every box on the path below the moov of a file, in order.
std::vector<std::span<const uint8_t>> Boxes(std::span<const uint8_t> data,
                                            std::vector<FourCC> path) {
  // Starts with the whole file as the only parent and goes down one path element at a time,
  // collecting matches from all parents. With two traks, moov/trak/tkhd gives two payloads in
  // track order; a type that is not found gives an empty result. The spans point into data, which
  // must outlive them.
  std::vector<std::span<const uint8_t>> level = {data};
  for (const FourCC type : path) {
    std::vector<std::span<const uint8_t>> next;
    for (const auto parent : level) {
      (void)ForEachChildBox(parent, "test", [&](const ChildBox& b) -> base::Result<> {
        if (b.type == type) next.push_back(b.payload);
        return base::Ok();
      });
    }
    level = next;
  }
  return level;
}

TEST_F(SegmentWriterTest, InitSegmentDescribesEveryTrack) {
  SyntheticMovie movie = AudioThenVideo();
  movie.tracks[0].elng = "de-AT";
  movie.tracks[1].language = "eng";
  ASSERT_TRUE(Run(movie));
  const std::vector<uint8_t> init = ReadFileBytes(InitSegmentPath(dir_.Join("rep")));

  const auto ftyp = Boxes(init, {"ftyp"});
  ASSERT_EQ(ftyp.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(ftyp[0].begin(), ftyp[0].end()),
            (std::vector<uint8_t>{'c', 'm', 'f', 'c', 0, 0, 0, 0, 'd', 'a', 's', 'h', 'i', 's', 'o',
                                  '6'}));
  std::vector<FourCC> moov_children;
  (void)ForEachChildBox(Boxes(init, {"moov"})[0], "moov", [&](const ChildBox& b) -> base::Result<> {
    moov_children.push_back(b.type);
    return base::Ok();
  });
  EXPECT_THAT(moov_children,
              ElementsAre(FourCC("mvhd"), FourCC("mvex"), FourCC("trak"), FourCC("trak")));
  ByteCursor mvhd(Boxes(init, {"moov", "mvhd"})[0]);
  // In a version 0 mvhd the time scale follows version and flags, creation time and modification
  // time, four bytes each.
  mvhd.Skip(12);
  EXPECT_EQ(mvhd.U32(), 90000u);
  EXPECT_EQ(Boxes(init, {"moov", "mvex", "mehd"}).size(), 1u);
  EXPECT_EQ(Boxes(init, {"moov", "mvex", "trex"}).size(), 2u);

  BytesReadSeeker stream(init);
  auto decoded = DecodeFile(stream);
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_TRUE(decoded->IsFragmented());
  const auto& traks = decoded->moov.traks;
  ASSERT_EQ(traks.size(), 2u);
  EXPECT_EQ(traks[0].tkhd->track_id, 1u);
  EXPECT_EQ(*traks[0].handler_type, FourCC("soun"));
  // A tag like "de-AT" does not fit the three-letter code of mdhd, so elng carries it and mdhd
  // says "und". The video's "eng" fits and needs no elng.
  EXPECT_EQ(traks[0].mdhd->language, "und");
  EXPECT_EQ(traks[0].elng, "de-AT");
  EXPECT_EQ(*traks[1].handler_type, FourCC("vide"));
  EXPECT_EQ(traks[1].mdhd->language, "eng");
  EXPECT_FALSE(traks[1].elng);
  // The sample descriptions are the source's, byte for byte.
  BytesReadSeeker source_stream(source_);
  const File source = *DecodeFile(source_stream);
  for (size_t t = 0; t < 2; ++t) {
    ASSERT_EQ(traks[t].stbl.stsd->size(), 1u);
    EXPECT_EQ((*traks[t].stbl.stsd)[0].box, (*source.moov.traks[t].stbl.stsd)[0].box);
  }

  // The video's size comes from its sample entry: 64 x 48 in 16.16 fixed point.
  ByteCursor tkhd(Boxes(init, {"moov", "trak", "tkhd"})[1]);
  // In a version 0 tkhd 76 bytes precede the width, the last 36 of them the matrix; the height
  // comes right after.
  tkhd.Skip(76);
  EXPECT_EQ(tkhd.U32(), 64u << 16);
  EXPECT_EQ(tkhd.U32(), 48u << 16);
}

TEST_F(SegmentWriterTest, VideoOfAnotherCodecGetsAnEmptySampleDescription) {
  SyntheticTrack video = UniformTrack("vide", 1, 1000, 2, 100, 4);
  video.entry = "av01";
  ASSERT_TRUE(Run({{video}}));
  const std::vector<uint8_t> init = ReadFileBytes(InitSegmentPath(dir_.Join("rep")));
  ByteCursor stsd(Boxes(init, {"moov", "trak", "mdia", "minf", "stbl", "stsd"})[0]);
  // Past version and flags comes the entry count.
  stsd.Skip(4);
  EXPECT_EQ(stsd.U32(), 0u);
  ByteCursor tkhd(Boxes(init, {"moov", "trak", "tkhd"})[0]);
  tkhd.Skip(76);
  EXPECT_EQ(tkhd.U64(), 0u);  // no width, no height
}

TEST(SegmentNamesTest, MediaSegmentsHaveFourDigitsAtLeast) {
  EXPECT_EQ(InitSegmentPath("/w/1920le"), "/w/1920le_0000.mp4");
  // The width of four is a minimum: 7 is padded to 0007, and 10000 keeps its five digits.
  EXPECT_EQ(MediaSegmentPath("/w/1920le", 7), "/w/1920le_0007.m4s");
  EXPECT_EQ(MediaSegmentPath("/w/1920le", 10000), "/w/1920le_10000.m4s");
}

}  // namespace
}  // namespace brendolax::mp4ffseg
