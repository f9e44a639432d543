/*
 * Builds small MP4 files byte by byte and checks which codes the loose walk reports for them, with
 * or without an error. The helpers nest from the inside out: entries go into stsd, that into stbl
 * and minf, then mdia and trak. Detect runs the walk on an in-memory stream and returns codes and
 * result together, because a failed walk can still have found codes. One test uses the shared
 * movie builder instead.
 */
#include "core/platform/mp4ffseg/codecs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/io.h"
#include "core/platform/mp4ffseg/box_writer.h"
#include "core/platform/mp4ffseg/testing/mp4_builder.h"

namespace brendolax::mp4ffseg {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Box(FourCC type, const Bytes& payload) {
  BoxWriter w;
  const size_t b = w.Begin(type);
  w.Bytes(payload);
  w.End(b);
  return w.Take();
}

// The same box with the 64-bit size field.
Bytes LargeBox(FourCC type, const Bytes& payload) {
  BoxWriter w;
  w.U32(1);
  w.Type(type);
  // The size counts the whole header: 4 bytes of marker, 4 of type and 8 of this field.
  w.U64(16 + payload.size());
  w.Bytes(payload);
  return w.Take();
}

// A box whose size field 0 says that it runs to the end of the file.
Bytes BoxToEnd(FourCC type, const Bytes& payload) {
  Bytes b = Box(type, payload);
  std::fill_n(b.begin(), 4, 0);
  return b;
}

// The payload comes to 25 bytes, just above the 24 below which the walk skips an hdlr unread.
Bytes Hdlr(FourCC handler) {
  BoxWriter w;
  w.U32(0);  // version and flags
  w.U32(0);  // pre-defined
  w.Type(handler);
  w.Zeros(12);
  w.U8(0);  // empty name
  return Box("hdlr", w.Take());
}

Bytes Stsd(const std::vector<Bytes>& entries) {
  BoxWriter w;
  w.U32(0);
  w.U32(static_cast<uint32_t>(entries.size()));
  for (const Bytes& e : entries) w.Bytes(e);
  return Box("stsd", w.Take());
}

// An entry of 24 bytes with a zeroed body, as the walk looks only at its header.
Bytes Entry(FourCC code) { return Box(code, Bytes(16, 0)); }

Bytes Minf(const std::vector<Bytes>& entries) {
  // The stts in front makes the walk skip a sibling before it reaches stsd.
  return Box("minf", Box("stbl", Cat({Box("stts", Bytes(8, 0)), Stsd(entries)})));
}

// With hdlr_first false the sample entries come before the handler type, which is then still
// unknown when stsd is read.
Bytes Trak(FourCC handler, const std::vector<Bytes>& entries, bool hdlr_first = true) {
  const Bytes mdhd = Box("mdhd", Bytes(24, 0));
  const Bytes mdia = hdlr_first ? Cat({mdhd, Hdlr(handler), Minf(entries)})
                                : Cat({mdhd, Minf(entries), Hdlr(handler)});
  return Box("trak", Cat({Box("tkhd", Bytes(84, 0)), Box("mdia", mdia)}));
}

Bytes Ftyp() { return Box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 0, 0}); }

struct Detected {
  AVCodecs codecs;
  base::Result<> result;
};

Detected Detect(const Bytes& file, int64_t start_at = 0) {
  BytesReadSeeker stream(file);
  // Puts the stream at a chosen place first, so a test can show that the walk rewinds by itself.
  EXPECT_TRUE(stream.Seek(start_at, Whence::kStart));
  Detected d;
  d.result = DetectAVCodecsLoose(stream, d.codecs);
  return d;
}

TEST(DetectAVCodecsLooseTest, ReadsTheCodesOfABuiltMovieFromAnyStartPosition) {
  SyntheticMovie movie;
  movie.tracks = {UniformTrack("vide", 1, 25, 10, 1, 300),
                  UniformTrack("soun", 2, 8000, 10, 1024, 40)};
  movie.tracks[1].entry = "mp4a";
  const Bytes file = BuildMp4(movie);
  // The last start is the end of the file, where a walk that did not rewind would find no box at
  // all.
  for (const int64_t start : {int64_t{0}, int64_t{100}, static_cast<int64_t>(file.size())}) {
    const Detected d = Detect(file, start);
    ASSERT_TRUE(d.result) << d.result.error().Message();
    EXPECT_EQ(d.codecs.video, "avc1");
    EXPECT_EQ(d.codecs.audio, "mp4a");
  }
}

struct Case {
  const char* name;
  Bytes file;
  std::string video;
  std::string audio;
  std::string error;  // empty: success
};

TEST(DetectAVCodecsLooseTest, WalksTheBoxTree) {
  const Bytes mdat = Box("mdat", Bytes(5000, 0xAB));
  const Bytes av = Cat({Trak("vide", {Entry("hvc1")}), Trak("soun", {Entry("mp4a")})});
  // Expected codes are given for the failing cases too. The entry with a declared size of 4 is
  // padded to 16 bytes, because the walk reads an entry only while more than 8 bytes of stsd
  // remain. The three stray bytes make a header that is cut short, which is not a normal end.
  const std::vector<Case> cases = {
      {"audio only", Cat({Ftyp(), Box("moov", Trak("soun", {Entry("mp4a")})), mdat}), "", "mp4a",
       ""},
      {"video only", Cat({Ftyp(), mdat, Box("moov", Trak("vide", {Entry("avc1")}))}), "avc1", "",
       ""},
      {"last box runs to the end", Cat({Ftyp(), mdat, BoxToEnd("moov", av)}), "hvc1", "mp4a", ""},
      {"moov with a 64-bit size", Cat({Ftyp(), LargeBox("moov", av), mdat}), "hvc1", "mp4a", ""},
      {"first sample entry wins", Cat({Box("moov", Trak("vide", {Entry("hev1"), Entry("avc1")}))}),
       "hev1", "", ""},
      {"first video track wins",
       Cat({Box("moov", Cat({Trak("vide", {Entry("avc1")}), Trak("vide", {Entry("hvc1")})}))}),
       "avc1", "", ""},
      {"second moov fills only what is missing",
       Cat({Box("moov", Trak("vide", {Entry("avc1")})), Box("moov", av)}), "avc1", "mp4a", ""},
      {"hdlr behind minf counts for nothing",
       Cat({Box("moov",
                Cat({Trak("vide", {Entry("hvc1")}, false), Trak("soun", {Entry("mp4a")})}))}),
       "", "mp4a", ""},
      {"other handlers count for nothing", Cat({Box("moov", Trak("text", {Entry("tx3g")}))}), "",
       "", "no av codecs found"},
      {"no moov", Cat({Ftyp(), mdat}), "", "", "no av codecs found"},
      {"empty stream", {}, "", "", "no av codecs found"},
      {"stsd without entries", Box("moov", Trak("vide", {})), "", "", "no av codecs found"},
      {"sample entry smaller than its header",
       Box("moov", Trak("vide", {Bytes{0, 0, 0, 4, 'a', 'v', 'c', '1', 0, 0, 0, 0, 0, 0, 0, 0}})),
       "avc1", "", "invalid sample entry size"},
      {"stray bytes behind the last box", Cat({Box("moov", av), Bytes{1, 2, 3}}), "hvc1", "mp4a",
       base::ErrUnexpectedEof().Message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Detected d = Detect(c.file);
    EXPECT_EQ(d.codecs.video, c.video);
    EXPECT_EQ(d.codecs.audio, c.audio);
    if (c.error.empty()) {
      EXPECT_TRUE(d.result) << d.result.error().Message();
    } else {
      ASSERT_FALSE(d.result);
      EXPECT_EQ(d.result.error().Message(), c.error);
    }
  }
}

TEST(DetectAVCodecsLooseTest, ABoxWithAZero64BitSizeEndsTheWalk) {
  // Skipping it would land on its own header again, forever.
  Bytes zero = LargeBox("free", {});
  // Bytes 8 to 15 are the 64-bit size; the leading 1 that announces it stays.
  std::fill(zero.begin() + 8, zero.end(), 0);
  const Bytes moov = Box("moov", Trak("vide", {Entry("avc1")}));
  // First at the top level, then inside moov: the two loops check the size separately.
  EXPECT_FALSE(Detect(Cat({zero, moov})).result);
  EXPECT_FALSE(Detect(Box("moov", Cat({zero, Trak("vide", {Entry("avc1")})}))).result);
}

TEST(DetectAVCodecsLooseTest, AMissingMoovIsRecognisedThroughWrapping) {
  const Detected d = Detect(Ftyp());
  ASSERT_FALSE(d.result);
  EXPECT_TRUE(base::Error::Wrap("outer", d.result.error()).Is(ErrNoAVCodecs()));
}

TEST(DetectAVCodecsLooseTest, AMoovCutShortGivesTheEndOfFileWithTheCodesReadBeforeIt) {
  Bytes moov = Box("moov", Cat({Trak("vide", {Entry("avc1")}), Trak("soun", {Entry("mp4a")})}));
  // This byte is worth 65536 in the size: the 498 bytes of moov become 66034, so after the second
  // trak the walk still expects a child and finds the stream at its end.
  moov[1] = 0x01;  // claims 64 KiB more than it holds
  const Detected d = Detect(Cat({Ftyp(), moov}));
  ASSERT_FALSE(d.result);
  EXPECT_TRUE(d.result.error().Is(ErrEof()));
  EXPECT_EQ(d.codecs.video, "avc1");
  EXPECT_EQ(d.codecs.audio, "mp4a");
}

}  // namespace
}  // namespace brendolax::mp4ffseg
