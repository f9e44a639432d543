/*
 * Serializes the header of a fragmented MP4 from the segmenter's tracks. MakeMuxedInitSegment
 * drives one BoxWriter through the file-level boxes and then each track: it assigns the track ID,
 * picks a sample entry with ChooseEntry, and hands both to the writers of the trak's child boxes.
 * Boxes nest by call order, since each Begin or BeginFull returns a value that the matching End
 * takes. The sample tables are written empty, because the samples are described in the fragments.
 */
#include "core/platform/mp4ffseg/init_segment.h"

#include <array>
#include <optional>
#include <string>

#include "core/base/format.h"
#include "core/platform/mp4ffseg/box_writer.h"
#include "core/platform/mp4ffseg/byte_cursor.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

namespace {

// The matrix is stored row by row; 0x00010000 is 1.0 in 16.16 fixed point, and the last element is
// 1.0 in 2.30, hence 0x40000000.
constexpr std::array<uint32_t, 9> kIdentityMatrix = {0x00010000, 0, 0, 0,         0x00010000,
                                                     0,          0, 0, 0x40000000};
// The fixed fields of a visual sample entry, behind its header; width and height are
// at bytes 24 and 26 of them.
constexpr size_t kVisualEntryFields = 78;

void WriteMatrix(BoxWriter& w) {
  for (const uint32_t v : kIdentityMatrix) w.U32(v);
}

// A language that the packed mdhd code can hold: three characters of 0x60 to 0x7F.
bool FitsMdhd(const std::string& lang) {
  if (lang.size() != 3) return false;
  for (const char c : lang) {
    if (static_cast<unsigned char>(c) < 0x60 || static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// Packs five bits per letter, each letter less 0x60, first letter highest. For "und" the values
// are 21, 14 and 4, giving 21 << 10 | 14 << 5 | 4 = 0x55C4. The input must have passed FitsMdhd,
// or characters would be cut to five bits and a longer string would lose its start.
uint16_t PackLanguage(const std::string& lang) {
  uint16_t packed = 0;
  for (const char c : lang) packed = static_cast<uint16_t>(packed << 5 | ((c - 0x60) & 0x1F));
  return packed;
}

// The first sample entry of the first of these kinds the source has.
const SampleEntry* FindEntry(const Trak& trak,
                             std::initializer_list<std::initializer_list<FourCC>> kinds) {
  // The result points into the trak's own stsd, so it is valid only while that stays unchanged.
  if (!trak.stbl.stsd) return nullptr;
  // The order of kinds outranks the order in the stsd: with AVC listed before HEVC, a source
  // holding hvc1 and then avc1 yields avc1. Within one kind the earliest entry wins.
  for (const auto& kind : kinds) {
    for (const SampleEntry& e : *trak.stbl.stsd) {
      for (const FourCC t : kind) {
        if (e.type == t) return &e;
      }
    }
  }
  return nullptr;
}

// A null entry means that the source has no supported one. Width and height stay 0 for audio and
// for a missing entry.
struct EntryChoice {
  const SampleEntry* entry = nullptr;
  uint16_t width = 0;
  uint16_t height = 0;
};

// A track type other than audio or video is an error, but a missing sample entry is not: the
// choice then comes back with a null entry, and WriteMinf writes an stsd with no entries.
Result<EntryChoice> ChooseEntry(const Track& track) {
  if (track.track_type == "audio") {
    return EntryChoice{FindEntry(*track.in_trak, {{"mp4a"}, {"ac-3"}, {"ec-3"}})};
  }
  if (track.track_type != "video") return Errorf("unsupported tracktype: %s", track.track_type);
  EntryChoice c{FindEntry(*track.in_trak, {{"avc1", "avc3"}, {"hvc1", "hev1"}})};
  if (!c.entry) return c;
  // The entry's box includes its header, so the header is skipped before the fixed fields are
  // measured. The length check must come before the subspan and the cursor reads below.
  const auto fields = std::span(c.entry->box).subspan(c.entry->header_len);
  if (fields.size() < kVisualEntryFields) {
    return Errorf("%s sample entry of %d bytes is too short", c.entry->type.String(),
                  c.entry->box.size());
  }
  ByteCursor cursor(fields.subspan(24));
  c.width = cursor.U16();
  c.height = cursor.U16();
  return c;
}

void WriteMvhd(BoxWriter& w, uint32_t next_track_id) {
  const size_t box = w.BeginFull("mvhd", 0, 0);
  w.U32(0);  // creation time
  w.U32(0);  // modification time
  w.U32(kInitMovieTimeScale);
  w.U32(0);           // duration
  w.U32(0x00010000);  // rate 1.0
  w.U16(0x0100);      // volume 1.0
  w.Zeros(10);
  WriteMatrix(w);
  w.Zeros(24);  // pre-defined
  w.U32(next_track_id);
  w.End(box);
}

// The fragment duration of the whole movie, converted to the init segment's time scale.
void WriteMvex(BoxWriter& w, const Segmenter& s) {
  const size_t mvex = w.Begin("mvex");
  uint64_t duration = 0;
  // Without an mvhd, or with a zero time scale that could not be divided by, the duration is
  // written as 0.
  if (const auto& mvhd = s.in_file->moov.mvhd; mvhd && mvhd->time_scale != 0) {
    // The product is formed in 128 bits because a 64-bit duration times 90000 can overflow 64
    // bits. A duration of 10000 at time scale 1000 becomes 10000 * 90000 / 1000 = 900000;
    // fractions are dropped.
    duration = static_cast<uint64_t>(static_cast<unsigned __int128>(mvhd->duration) *
                                     kInitMovieTimeScale / mvhd->time_scale);
  }
  // Version 1 of mehd has a 64-bit duration and version 0 a 32-bit one, so the version and the
  // field width must change together.
  const bool wide = duration > 0xFFFFFFFFu;
  const size_t mehd = w.BeginFull("mehd", wide ? 1 : 0, 0);
  wide ? w.U64(duration) : w.U32(static_cast<uint32_t>(duration));
  w.End(mehd);
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    const size_t trex = w.BeginFull("trex", 0, 0);
    // The ID comes from the index because mvex is written before the tracks' track_id fields are
    // set. It must match the numbering in MakeMuxedInitSegment.
    w.U32(static_cast<uint32_t>(i + 1));
    w.U32(1);  // default sample description index
    // Default sample duration, size and flags are 0; each trun states its samples' own values.
    w.Zeros(12);
    w.End(trex);
  }
  w.End(mvex);
}

void WriteTkhd(BoxWriter& w, const Track& t, const EntryChoice& entry) {
  const size_t box = w.BeginFull("tkhd", 0, 7);  // enabled, in movie, in preview
  w.Zeros(8);                                    // creation and modification times
  w.U32(t.track_id);
  w.Zeros(4);
  w.U32(0);  // duration
  w.Zeros(8);
  w.U16(0);  // layer
  w.U16(0);  // alternate group
  // Volume in 8.8 fixed point: 1.0 for audio, 0 for video.
  w.U16(t.track_type == "audio" ? 0x0100 : 0);
  w.Zeros(2);
  WriteMatrix(w);
  // Width and height are 16.16 fixed point, so 1920 is stored as 0x07800000.
  w.U32(static_cast<uint32_t>(entry.width) << 16);
  w.U32(static_cast<uint32_t>(entry.height) << 16);
  w.End(box);
}

// A language that does not fit the packed code, such as "en-US" or the two-letter "en", is written
// as "und" in mdhd and in full in an elng box right behind it.
void WriteMdhdAndLanguage(BoxWriter& w, const Track& t) {
  const bool in_mdhd = FitsMdhd(t.lang);
  const size_t mdhd = w.BeginFull("mdhd", 0, 0);
  w.Zeros(8);
  w.U32(t.time_scale);
  w.U32(0);
  w.U16(PackLanguage(in_mdhd ? t.lang : "und"));
  w.U16(0);
  w.End(mdhd);
  if (!in_mdhd) {
    const size_t elng = w.BeginFull("elng", 0, 0);
    w.CString(t.lang);
    w.End(elng);
  }
}

void WriteHdlr(BoxWriter& w, bool video) {
  const size_t box = w.BeginFull("hdlr", 0, 0);
  w.U32(0);
  w.Type(video ? FourCC("vide") : FourCC("soun"));
  w.Zeros(12);
  w.CString(video ? "VideoHandler" : "SoundHandler");
  w.End(box);
}

void WriteMinf(BoxWriter& w, bool video, const SampleEntry* entry) {
  const size_t minf = w.Begin("minf");
  if (video) {
    const size_t vmhd = w.BeginFull("vmhd", 0, 1);
    w.Zeros(8);  // graphics mode and colour
    w.End(vmhd);
  } else {
    const size_t smhd = w.BeginFull("smhd", 0, 0);
    w.Zeros(4);  // balance
    w.End(smhd);
  }
  const size_t dinf = w.Begin("dinf");
  const size_t dref = w.BeginFull("dref", 0, 0);
  w.U32(1);
  const size_t url = w.BeginFull("url ", 0, 1);  // the data is in this file
  w.End(url);
  w.End(dref);
  w.End(dinf);

  const size_t stbl = w.Begin("stbl");
  const size_t stsd = w.BeginFull("stsd", 0, 0);
  // The count must agree with whether an entry follows. The entry's bytes are copied whole, header
  // and child boxes included, so the codec configuration arrives unchanged.
  w.U32(entry ? 1 : 0);
  if (entry) w.Bytes(entry->box);
  w.End(stsd);
  for (const FourCC empty : {FourCC("stts"), FourCC("stsc"), FourCC("stco")}) {
    const size_t box = w.BeginFull(empty, 0, 0);
    w.U32(0);
    w.End(box);
  }
  const size_t stsz = w.BeginFull("stsz", 0, 0);
  w.U32(0);
  w.U32(0);
  w.End(stsz);
  w.End(stbl);
  w.End(minf);
}

}  // namespace

// On an error no bytes are returned, but the tracks reached so far keep their new track_id values.
Result<std::vector<uint8_t>> MakeMuxedInitSegment(Segmenter& s) {
  BoxWriter w;
  const size_t ftyp = w.Begin("ftyp");
  w.Type("cmfc");
  w.U32(0);
  w.Type("dash");
  w.Type("iso6");
  w.End(ftyp);

  const size_t moov = w.Begin("moov");
  // The next free track ID is one past the last assigned: with two tracks, numbered 1 and 2, it is
  // 3.
  WriteMvhd(w, static_cast<uint32_t>(s.tracks.size() + 1));
  WriteMvex(w, s);
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    Track& t = s.tracks[i];
    // Must come before WriteTkhd, which writes this ID into the track header.
    t.track_id = static_cast<uint32_t>(i + 1);
    const EntryChoice entry = BX_TRY(ChooseEntry(t));
    const bool video = t.track_type == "video";
    const size_t trak = w.Begin("trak");
    WriteTkhd(w, t, entry);
    const size_t mdia = w.Begin("mdia");
    WriteMdhdAndLanguage(w, t);
    WriteHdlr(w, video);
    WriteMinf(w, video, entry.entry);
    w.End(mdia);
    w.End(trak);
  }
  w.End(moov);
  return w.Take();
}

}  // namespace brendolax::mp4ffseg
