/*
 * Serialises a movie description into ftyp, moov and mdat bytes. InterleavedChunks fixes the order
 * of the chunks, and both the offset pass and the writing pass of BuildMp4 follow that one list,
 * so the offsets in the moov match where the samples land. The moov is built twice: first with
 * placeholder offsets to learn its size, then with the real ones. Boxes are written by nested
 * Begin and End calls, where End takes the value its Begin returned.
 */
#include "core/platform/mp4ffseg/testing/mp4_builder.h"

#include <algorithm>

#include "core/platform/mp4ffseg/box_writer.h"

namespace brendolax::mp4ffseg {

namespace {

struct Chunk {
  size_t track;
  uint32_t first_sample;  // from 1
  uint32_t count;
};

// Deals out one chunk per track in each round until no track has samples left. With 3 samples at 2
// per chunk in track 0 and 1 sample in track 1, the order is track 0 samples 1-2, track 1 sample
// 1, track 0 sample 3. `samples_per_chunk` must be at least 1, or `first` would never move
// forward.
std::vector<Chunk> InterleavedChunks(const SyntheticMovie& m) {
  std::vector<Chunk> chunks;
  for (uint32_t round = 0;; ++round) {
    bool any = false;
    for (size_t t = 0; t < m.tracks.size(); ++t) {
      const auto& tr = m.tracks[t];
      const uint64_t first = uint64_t{round} * tr.samples_per_chunk;
      // A track that has run out is passed over while longer ones go on.
      if (first >= tr.sizes.size()) continue;
      // The last chunk of a track holds what remains, which may be fewer samples.
      const auto count =
          static_cast<uint32_t>(std::min<uint64_t>(tr.samples_per_chunk, tr.sizes.size() - first));
      chunks.push_back({t, static_cast<uint32_t>(first + 1), count});
      any = true;
    }
    if (!any) return chunks;
  }
}

// Writes a table whose entries are `per_entry` words each, so the length of `words` must be a
// multiple of it: 4 words at 2 per entry give a count of 2.
void FullBoxWithCount(BoxWriter& w, FourCC type, const std::vector<uint32_t>& words,
                      size_t per_entry) {
  const size_t b = w.BeginFull(type, 0, 0);
  w.U32(static_cast<uint32_t>(words.size() / per_entry));
  for (const uint32_t v : words) w.U32(v);
  w.End(b);
}

// Handlers other than "vide" and "soun" get just the 8 bytes shared by all sample entries. No
// codec configuration box is written inside the entry.
void WriteSampleEntry(BoxWriter& w, const SyntheticTrack& t) {
  const size_t e = w.Begin(t.entry);
  w.Zeros(6);
  w.U16(1);  // data reference index
  if (t.handler == "vide") {
    w.Zeros(16);
    w.U16(64);
    w.U16(48);
    w.U32(0x00480000);
    w.U32(0x00480000);
    w.U32(0);
    w.U16(1);
    w.Zeros(32);
    w.U16(0x18);
    w.U16(0xFFFF);
  } else if (t.handler == "soun") {
    w.Zeros(8);
    w.U16(1);
    w.U16(16);
    w.U32(0);
    // The sample rate is 16.16 fixed point, so 8000 becomes 0x1F400000. The time scale doubles as
    // the rate and must stay below 65536 to fit the upper half.
    w.U32(t.time_scale << 16);
  }
  w.End(e);
}

void WriteStbl(BoxWriter& w, const SyntheticTrack& t, const std::vector<uint64_t>& chunk_offsets) {
  const size_t stbl = w.Begin("stbl");
  const size_t stsd = w.BeginFull("stsd", 0, 0);
  w.U32(1);
  WriteSampleEntry(w, t);
  w.End(stsd);

  // Equal neighbours are merged into (count, duration) pairs: durations 10, 10, 20 become 2, 10,
  // 1, 20. The back of the vector is the duration of the current run, and the word before it is
  // its count.
  std::vector<uint32_t> stts;
  for (const uint32_t d : t.durations) {
    if (!stts.empty() && stts.back() == d) {
      ++stts[stts.size() - 2];
    } else {
      stts.insert(stts.end(), {1, d});
    }
  }
  FullBoxWithCount(w, "stts", stts, 2);
  if (!t.composition_offsets.empty()) {
    // Offsets are not merged: each sample gets its own entry with a count of 1.
    std::vector<uint32_t> ctts;
    for (const int32_t o : t.composition_offsets)
      ctts.insert(ctts.end(), {1, static_cast<uint32_t>(o)});
    FullBoxWithCount(w, "ctts", ctts, 2);
  }
  // An absent `sync` writes no stss, which in MP4 means that every sample is a sync sample; a
  // present but empty list writes a table with no entries, meaning none is.
  if (t.sync) FullBoxWithCount(w, "stss", *t.sync, 1);
  if (t.sdtp) {
    const size_t b = w.BeginFull("sdtp", 0, 0);
    w.Bytes(*t.sdtp);
    w.End(b);
  }
  // One entry starting at chunk 1 covers the whole track, because only its last chunk can be
  // shorter and the stsz count bounds that one.
  FullBoxWithCount(w, "stsc", {1, t.samples_per_chunk, 1}, 3);
  const size_t stsz = w.BeginFull("stsz", 0, 0);
  // A common size of 0 says that the sizes are listed one by one, even when they are all equal.
  w.U32(0);
  w.U32(static_cast<uint32_t>(t.sizes.size()));
  for (const uint32_t s : t.sizes) w.U32(s);
  w.End(stsz);
  // The table holds 32-bit offsets, so the file has to stay below 4 GiB.
  std::vector<uint32_t> stco(chunk_offsets.begin(), chunk_offsets.end());
  FullBoxWithCount(w, "stco", stco, 1);
  w.End(stbl);
}

void WriteTrak(BoxWriter& w, const SyntheticTrack& t, const std::vector<uint64_t>& chunk_offsets) {
  const size_t trak = w.Begin("trak");
  const size_t tkhd = w.BeginFull("tkhd", t.tkhd_version, 7);
  // Version 1 widens the two times and the duration from 4 to 8 bytes each, hence 16 against 8
  // here and 8 against 4 below.
  w.Zeros(t.tkhd_version == 1 ? 16 : 8);
  w.U32(t.track_id);
  w.U32(0);
  w.Zeros(t.tkhd_version == 1 ? 8 : 4);
  w.Zeros(8);
  w.Zeros(4);
  w.U16(t.handler == "soun" ? 0x0100 : 0);
  w.U16(0);
  for (const uint32_t v : t.matrix) w.U32(v);
  w.U32(64 << 16);
  w.U32(48 << 16);
  w.End(tkhd);

  const size_t mdia = w.Begin("mdia");
  const size_t mdhd = w.BeginFull("mdhd", 0, 0);
  w.Zeros(8);
  w.U32(t.time_scale);
  uint64_t duration = 0;
  for (const uint32_t d : t.durations) duration += d;
  w.U32(static_cast<uint32_t>(duration));
  uint16_t lang = 0;
  // Packs three lower-case letters into 5 bits each, with "a" as 1: "und" is 21, 14, 4 and gives
  // 0x55C4.
  for (const char c : t.language) lang = static_cast<uint16_t>(lang << 5 | ((c - 0x60) & 0x1F));
  w.U16(lang);
  w.U16(0);
  w.End(mdhd);
  if (t.elng) {
    const size_t elng = w.BeginFull("elng", 0, 0);
    w.CString(*t.elng);
    w.End(elng);
  }
  const size_t hdlr = w.BeginFull("hdlr", 0, 0);
  w.U32(0);
  w.Type(t.handler);
  w.Zeros(12);
  w.CString("test");
  w.End(hdlr);
  const size_t minf = w.Begin("minf");
  WriteStbl(w, t, chunk_offsets);
  w.End(minf);
  w.End(mdia);
  w.End(trak);
}

std::vector<uint8_t> Moov(const SyntheticMovie& m,
                          const std::vector<std::vector<uint64_t>>& offsets) {
  BoxWriter w;
  const size_t moov = w.Begin("moov");
  const size_t mvhd = w.BeginFull("mvhd", 0, 0);
  w.Zeros(8);
  w.U32(1000);
  w.U32(0);
  w.U32(0x00010000);
  w.U16(0x0100);
  w.Zeros(10);
  for (const uint32_t v : kIdentity) w.U32(v);
  w.Zeros(24);
  w.U32(static_cast<uint32_t>(m.tracks.size() + 1));
  w.End(mvhd);
  for (size_t t = 0; t < m.tracks.size(); ++t) WriteTrak(w, m.tracks[t], offsets[t]);
  w.End(moov);
  return w.Take();
}

}  // namespace

SyntheticTrack UniformTrack(FourCC handler, uint32_t track_id, uint32_t time_scale, uint32_t count,
                            uint32_t duration, uint32_t size) {
  SyntheticTrack t;
  t.handler = handler;
  t.track_id = track_id;
  t.time_scale = time_scale;
  t.entry = handler == "soun"   ? FourCC("mp4a")
            : handler == "vide" ? FourCC("avc1")
                                : FourCC("tx3g");
  t.durations.assign(count, duration);
  t.sizes.assign(count, size);
  return t;
}

// The value wraps at 256. Since 7 is odd, 256 samples in a row within one track all differ; sample
// 1 is 8 in track 0 and 72 in track 1.
uint8_t SampleByte(size_t track_index, uint32_t sample_nr) {
  return static_cast<uint8_t>(track_index * 64 + sample_nr * 7 + 1);
}

std::vector<uint8_t> BuildMp4(const SyntheticMovie& m) {
  BoxWriter ftyp;
  const size_t f = ftyp.Begin("ftyp");
  ftyp.Type("isom");
  ftyp.U32(0x200);
  ftyp.Type("isom");
  ftyp.End(f);

  const std::vector<Chunk> chunks = InterleavedChunks(m);
  // One zero per chunk gives each stco its final entry count, so that the first moov already has
  // its final size.
  std::vector<std::vector<uint64_t>> offsets(m.tracks.size());
  for (size_t t = 0; t < m.tracks.size(); ++t) {
    for (const Chunk& c : chunks) {
      if (c.track == t) offsets[t].push_back(0);
    }
  }
  // Without a split this index is past the last chunk, so neither loop below ever reaches it. With
  // 5 chunks and a split, chunks 0 and 1 go to the first mdat and 2 to 4 to the second.
  const size_t split = m.split_media_data ? chunks.size() / 2 : chunks.size();
  // The moov's size does not depend on the offsets, so they are known after one pass.
  uint64_t pos = ftyp.size() + Moov(m, offsets).size() + 8;
  // Counts the offsets filled in so far for each track, as the chunk list mixes the tracks.
  std::vector<size_t> next(m.tracks.size(), 0);
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i == split) pos += 8 + 8;  // a free box, then the second mdat's header
    const Chunk& c = chunks[i];
    offsets[c.track][next[c.track]++] = pos;
    for (uint32_t s = 0; s < c.count; ++s) pos += m.tracks[c.track].sizes[c.first_sample - 1 + s];
  }

  BoxWriter out;
  out.Bytes(ftyp.bytes());
  out.Bytes(Moov(m, offsets));
  size_t mdat = out.Begin("mdat");
  // Must lay out bytes exactly as the offset loop above counted them: a change to the boxes
  // between chunks needs the same change there.
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i == split) {
      out.End(mdat);
      const size_t free = out.Begin("free");
      out.End(free);
      mdat = out.Begin("mdat");
    }
    const Chunk& c = chunks[i];
    for (uint32_t s = 0; s < c.count; ++s) {
      const uint32_t n = c.first_sample + s;
      out.Bytes(std::vector<uint8_t>(m.tracks[c.track].sizes[n - 1], SampleByte(c.track, n)));
    }
  }
  out.End(mdat);
  out.Bytes(m.trailing_boxes);
  return out.Take();
}

}  // namespace brendolax::mp4ffseg
