/*
 * Tests the split from end to end and the matrix search and patch on their own. The input is a
 * clip made by ffmpeg, synthetic movies, or boxes written by hand where the file must be
 * malformed. InitMatrices reads the result by its own route, without the search under test, and
 * UnpatchedInit supplies the segmenter's plain output to compare with.
 */
#include "core/platform/mp4_split.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/platform/mp4ffseg/box_writer.h"
#include "core/platform/mp4ffseg/child_boxes.h"
#include "core/platform/mp4ffseg/testing/ffmpeg_clip.h"
#include "core/platform/mp4ffseg/testing/mp4_builder.h"

namespace brendolax::platform {
namespace {

using base::testing::TempFolder;
using mp4ffseg::BoxWriter;
using mp4ffseg::BytesReadSeeker;
using mp4ffseg::SyntheticMovie;
using mp4ffseg::SyntheticTrack;
using mp4ffseg::UniformTrack;
using Bytes = std::vector<uint8_t>;
using Matrix = std::array<uint32_t, 9>;

Bytes MatrixBytes(const Matrix& m) {
  BoxWriter w;
  for (const uint32_t v : m) w.U32(v);
  return w.Take();
}

// The 36 matrix bytes of every trak of a version-0 init segment, in order.
std::vector<Bytes> InitMatrices(const Bytes& init) {
  // The result of the walk is dropped, so a file that breaks off yields only the matrices found up
  // to that point.
  std::vector<Bytes> out;
  (void)mp4ffseg::ForEachChildBox(
      init, "file", [&](const mp4ffseg::ChildBox& top) -> base::Result<> {
        if (!(top.type == "moov")) return base::Ok();
        return mp4ffseg::ForEachChildBox(
            top.payload, "moov", [&](const mp4ffseg::ChildBox& trak) -> base::Result<> {
              if (!(trak.type == "trak")) return base::Ok();
              return mp4ffseg::ForEachChildBox(
                  trak.payload, "trak", [&](const mp4ffseg::ChildBox& b) -> base::Result<> {
                    // The payload begins behind the box header, so the version 0 offset applies
                    // directly: 40 + 36 = 76.
                    if (b.type == "tkhd")
                      out.emplace_back(b.payload.begin() + 40, b.payload.begin() + 76);
                    return base::Ok();
                  });
            });
      });
  return out;
}

// The init segment the segmenter alone writes for the source.
Bytes UnpatchedInit(std::span<const uint8_t> source, const std::string& prefix) {
  // Uses the same target of 5 ms as the tests, as the output is compared byte for byte with
  // theirs.
  BytesReadSeeker stream(source);
  EXPECT_TRUE(mp4ffseg::RunWithLogger(stream, prefix, 5, base::LogCapture().logger()));
  return mp4ffseg::ReadFileBytes(mp4ffseg::InitSegmentPath(prefix));
}

TEST(SplitMP4ToFMP4Test, KeepsTheRotationOfARecordedPortraitVideo) {
  TempFolder dir;
  // ffmpeg writes the rotation into the track header when it copies the streams.
  const std::string upright = dir.Join("upright.mp4");
  const std::string clip = dir.Join("clip.mp4");
  ASSERT_TRUE(mp4ffseg::MakeClip(upright, 4, 50));
  ASSERT_TRUE(
      mp4ffseg::RunFfmpeg({"-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90", clip}));
  auto source = mp4ffseg::FileReadSeeker::Open(clip);
  ASSERT_TRUE(source);
  const std::string prefix = dir.Join("work/1920le");

  auto segments = SplitMP4ToFMP4(*source, prefix, 5);
  ASSERT_TRUE(segments) << segments.error().Message();
  // The init segment and two media segments.
  EXPECT_EQ(segments->size(), 3u);
  EXPECT_TRUE(std::filesystem::is_directory(prefix));
  // The prefix names both the folder and the start of the file names, so the segments lie next to
  // the folder and not in it.
  EXPECT_TRUE(std::filesystem::is_empty(prefix));

  // The split has already moved this stream; the search rewinds it by itself.
  auto source_matrix = FindVideoTkhdMatrixOffset(*source);
  ASSERT_TRUE(source_matrix);
  const Bytes clip_bytes = mp4ffseg::ReadFileBytes(clip);
  const Bytes rotation(clip_bytes.begin() + *source_matrix,
                       clip_bytes.begin() + *source_matrix + 36);
  // Guards the test itself: had ffmpeg written the identity matrix, the next comparison would hold
  // even without a patch.
  EXPECT_NE(rotation, MatrixBytes(mp4ffseg::kIdentity));

  Bytes init = mp4ffseg::ReadFileBytes(mp4ffseg::InitSegmentPath(prefix));
  EXPECT_EQ(InitMatrices(init)[0], rotation);
  // The size was recorded before the patch, which must not have changed it.
  EXPECT_EQ((*segments)[0].size, init.size());
  // Every other byte is the segmenter's.
  const Bytes unpatched = UnpatchedInit(clip_bytes, dir.Join("plain"));
  auto init_stream = BytesReadSeeker(init);
  const int64_t at = *FindVideoTkhdMatrixOffset(init_stream);
  // Puts the segmenter's own 36 bytes back over the patched ones. If the files are then equal, the
  // patch touched nothing else.
  std::copy(unpatched.begin() + at, unpatched.begin() + at + 36, init.begin() + at);
  EXPECT_EQ(init, unpatched);
}

TEST(SplitMP4ToFMP4Test, CopiesTheFirstVideoTracksMatrix) {
  SyntheticTrack audio = UniformTrack("soun", 1, 1000, 2, 100, 4);
  SyntheticTrack rotated = UniformTrack("vide", 2, 1000, 2, 100, 4);
  rotated.matrix = mp4ffseg::kRotate90;
  // The source now has its matrix at offset 52 while the init segment keeps it at 40, so the two
  // offsets have to be found separately.
  SyntheticTrack rotated_v1 = rotated;
  rotated_v1.tkhd_version = 1;
  SyntheticTrack plain = UniformTrack("vide", 3, 1000, 2, 100, 4);
  const Bytes identity = MatrixBytes(mp4ffseg::kIdentity);
  const Bytes turn = MatrixBytes(mp4ffseg::kRotate90);
  // In the last case only the first video track takes the turn. The audio track ahead of it and
  // the second video track keep the identity matrix.
  const struct {
    const char* name;
    SyntheticMovie movie;
    std::vector<Bytes> matrices;
  } cases[] = {
      {"identity", {{plain}}, {identity}},
      {"version 1 track header", {{rotated_v1}}, {turn}},
      {"audio first, two video tracks", {{audio, rotated, plain}}, {identity, turn, identity}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const Bytes bytes = mp4ffseg::BuildMp4(c.movie);
    BytesReadSeeker stream(bytes);
    ASSERT_TRUE(SplitMP4ToFMP4(stream, dir.Join("rep"), 5));
    EXPECT_EQ(InitMatrices(mp4ffseg::ReadFileBytes(mp4ffseg::InitSegmentPath(dir.Join("rep")))),
              c.matrices);
  }
}

// A top level of a ftyp and the boxes given, each written by a function.
Bytes File(std::initializer_list<std::function<void(BoxWriter&)>> boxes) {
  // The ftyp takes 12 bytes, 8 of header and 4 of brand, which the expected offset in the last
  // check of FindVideoTkhdMatrixOffsetTest counts on.
  BoxWriter w;
  const size_t ftyp = w.Begin("ftyp");
  w.Type("isom");
  w.End(ftyp);
  for (const auto& box : boxes) box(w);
  return w.Take();
}

void Trak(BoxWriter& w, mp4ffseg::FourCC handler, size_t tkhd_payload) {
  const size_t trak = w.Begin("trak");
  const size_t tkhd = w.Begin("tkhd");
  // Zeros make this a version 0 header, so the matrix is expected at offset 40.
  w.Zeros(tkhd_payload);
  w.End(tkhd);
  const size_t mdia = w.Begin("mdia");
  const size_t hdlr = w.BeginFull("hdlr", 0, 0);
  // Fills the 4 bytes between version and flags and the handler type, which puts the type at
  // payload offset 8, where the search reads it.
  w.U32(0);
  w.Type(handler);
  w.End(hdlr);
  w.End(mdia);
  w.End(trak);
}

TEST(FindVideoTkhdMatrixOffsetTest, ReportsFilesWithoutAUsableVideoTrackHeader) {
  const auto moov_with = [](mp4ffseg::FourCC handler, size_t tkhd_payload) {
    // Captures by value, because the writer runs later, inside File, when the arguments of
    // moov_with are gone.
    return [=](BoxWriter& w) {
      const size_t moov = w.Begin("moov");
      Trak(w, handler, tkhd_payload);
      w.End(moov);
    };
  };
  // The header is written by hand to get a size field of 0. Such a box reaches to the end of the
  // file, so the moov behind it is jumped over and not found.
  const auto to_end = [](BoxWriter& w) {
    w.U32(0);
    w.Type("free");
  };
  // A moov of size 0 counts as empty in the search, so the video trak written behind its header is
  // not visited.
  const auto empty_moov = [](BoxWriter& w) {
    w.U32(0);
    w.Type("moov");
    Trak(w, "vide", 84);
  };
  // The matrix ends at payload byte 40 + 36 = 76, so a tkhd payload of 84 bytes is enough and one
  // of 60 is not.
  const struct {
    const char* name;
    Bytes file;
    std::string error;
  } cases[] = {
      {"no moov", File({}), "no moov found"},
      {"a box to the end ahead of the moov", File({to_end, moov_with("vide", 84)}),
       "no moov found"},
      {"a moov of size 0", File({empty_moov}), "no video trak in moov"},
      {"audio only", File({moov_with("soun", 84)}), "no video trak in moov"},
      {"short tkhd", File({moov_with("vide", 60)}), "tkhd too small for matrix"},
  };
  for (const auto& c : cases) {
    BytesReadSeeker stream(c.file);
    auto offset = FindVideoTkhdMatrixOffset(stream);
    ASSERT_FALSE(offset) << c.name;
    EXPECT_EQ(offset.error().Message(), c.error) << c.name;
  }

  const Bytes video = File({moov_with("vide", 84)});
  BytesReadSeeker stream(video);
  // The whole ftyp, the three box headers on the way down and the matrix offset of version 0 add
  // up to 76.
  EXPECT_EQ(*FindVideoTkhdMatrixOffset(stream), 12 + 8 + 8 + 8 + 40);  // ftyp, moov, trak, tkhd
}

TEST(PatchInitVideoMatrixFromSourceTest, NamesTheSideThatFailed) {
  TempFolder dir;
  const Bytes audio = mp4ffseg::BuildMp4({{UniformTrack("soun", 1, 1000, 2, 100, 4)}});
  const Bytes video = mp4ffseg::BuildMp4({{UniformTrack("vide", 1, 1000, 2, 100, 4)}});
  // A complete movie without a video track serves as the init segment here.
  mp4ffseg::WriteFileBytes(dir.Join("audio_init.mp4"), audio);

  BytesReadSeeker audio_source(audio);
  // Neither side has a video track, yet the message names the source, because that is searched
  // before the init file is opened.
  auto r = PatchInitVideoMatrixFromSource(audio_source, dir.Join("audio_init.mp4"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "source: no video trak in moov");

  BytesReadSeeker video_source(video);
  r = PatchInitVideoMatrixFromSource(video_source, dir.Join("missing.mp4"));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), testing::StartsWith("open init: open "));

  // The video source is used a second time without a rewind here, as the search starts from the
  // beginning on each call.
  r = PatchInitVideoMatrixFromSource(video_source, dir.Join("audio_init.mp4"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "init: no video trak in moov");
}

}  // namespace
}  // namespace brendolax::platform
