/*
 * Decodes a whole MP4 file in one pass over its top-level boxes. DecodeFile checks each header
 * against the file size, loads only the moov payload into memory and notes where each mdat lies.
 * From there the parsers descend box by box, each getting the span of its own payload and filling
 * its part of the result. A ByteCursor remembers a failed read, so a parser can read several
 * fields and check once. Unknown boxes are skipped, while a second moov, mdia, minf, stbl or table
 * is an error, and the first error ends the decoding.
 */
#include "core/platform/mp4ffseg/decode.h"

#include <string>
#include <utility>
#include <vector>

#include "core/base/format.h"
#include "core/platform/mp4ffseg/byte_cursor.h"
#include "core/platform/mp4ffseg/child_boxes.h"

namespace brendolax::mp4ffseg {
namespace {

using base::Errorf;
using base::Result;
using Payload = std::span<const uint8_t>;

Result<> CheckRead(const ByteCursor& c, FourCC type) {
  if (c.failed()) return Errorf("%s box too short", type.String());
  return base::Ok();
}

// The version of a full box that knows versions 0 and 1.
Result<uint8_t> Version01(ByteCursor& c, FourCC type) {
  const uint8_t version = c.U8();
  c.Skip(3);
  // Checked before the version is judged, as a failed read gives 0 and would pass for version 0.
  BX_TRY(CheckRead(c, type));
  if (version > 1) return Errorf("unsupported %s version %d", type.String(), version);
  return version;
}

// Sets a table that a well-formed file holds at most once.
template <class T>
Result<> SetOnce(std::optional<T>& slot, T value, FourCC type) {
  // The slot itself records that the box was seen, so an empty table counts as present.
  if (slot) return Errorf("more than one %s box", type.String());
  slot = std::move(value);
  return base::Ok();
}

// Reads the entry count of a table and checks that its entries fit the payload.
Result<uint32_t> TableCount(ByteCursor& c, FourCC type, uint64_t entry_size) {
  const uint32_t count = c.U32();
  BX_TRY(CheckRead(c, type));
  // Callers allocate by this count, so it is tested first: 5 entries of 8 bytes do not fit in 32
  // bytes, which hold 4.
  if (!c.Has(count, entry_size)) {
    return Errorf("%s claims %d entries, more than its %d bytes hold", type.String(), count,
                  c.Remaining());
  }
  return count;
}

Result<Mvhd> ParseMvhd(Payload p) {
  ByteCursor c(p);
  const uint8_t v = BX_TRY(Version01(c, "mvhd"));
  Mvhd m;
  // Version 1 widens both times and the duration to 64 bits, while the time scale stays at 32.
  c.Skip(v == 1 ? 16 : 8);  // creation and modification times
  m.time_scale = c.U32();
  m.duration = v == 1 ? c.U64() : c.U32();
  BX_TRY(CheckRead(c, "mvhd"));
  return m;
}

Result<Tkhd> ParseTkhd(Payload p) {
  ByteCursor c(p);
  Tkhd t;
  t.version = BX_TRY(Version01(c, "tkhd"));
  c.Skip(t.version == 1 ? 16 : 8);
  t.track_id = c.U32();
  BX_TRY(CheckRead(c, "tkhd"));
  return t;
}

Result<Mdhd> ParseMdhd(Payload p) {
  ByteCursor c(p);
  const uint8_t v = BX_TRY(Version01(c, "mdhd"));
  Mdhd m;
  c.Skip(v == 1 ? 16 : 8);
  m.time_scale = c.U32();
  m.duration = v == 1 ? c.U64() : c.U32();
  const uint16_t packed = c.U16();
  BX_TRY(CheckRead(c, "mdhd"));
  // Three 5-bit values, each an offset from 0x60: 0x55C4 splits into 21, 14 and 4, which gives
  // "und".
  for (int shift : {10, 5, 0}) m.language += static_cast<char>(((packed >> shift) & 0x1F) + 0x60);
  return m;
}

Result<FourCC> ParseHdlr(Payload p) {
  ByteCursor c(p);
  c.Skip(8);  // version, flags and pre-defined word
  const FourCC handler = c.Type();
  BX_TRY(CheckRead(c, "hdlr"));
  return handler;
}

Result<std::string> ParseElng(Payload p) {
  ByteCursor c(p);
  c.Skip(4);
  BX_TRY(CheckRead(c, "elng"));
  const Payload rest = c.Rest();
  std::string text(rest.begin(), rest.end());
  // Text without a zero byte is taken to the end of the box.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

Result<std::vector<SampleEntry>> ParseStsd(Payload p) {
  ByteCursor c(p);
  c.Skip(4);
  // An entry needs at least its 8-byte header, which bounds the count before memory is reserved
  // for it.
  const uint32_t count = BX_TRY(TableCount(c, "stsd", 8));
  std::vector<SampleEntry> entries;
  entries.reserve(count);
  const Payload rest = c.Rest();
  size_t pos = 0;
  while (entries.size() < count) {
    const auto child = BX_TRY(NextChildBox(rest, pos, "stsd"));
    // Fewer than 8 bytes are left; the count check below then reports the shortfall.
    if (!child) break;
    // Both spans point into the moov buffer, which DecodeFile drops, so the entry gets its own
    // copy. The difference of their lengths is the header length, 8 or 16.
    entries.push_back({child->type,
                       {child->box.begin(), child->box.end()},
                       child->box.size() - child->payload.size()});
  }
  if (entries.size() != count) {
    return Errorf("stsd claims %d sample entries and holds %d", count, entries.size());
  }
  return entries;
}

Result<std::vector<SttsEntry>> ParseStts(Payload p) {
  ByteCursor c(p);
  c.Skip(4);
  const uint32_t count = BX_TRY(TableCount(c, "stts", 8));
  std::vector<SttsEntry> entries(count);
  // Braces evaluate from left to right, so count is read before delta.
  for (auto& e : entries) e = {c.U32(), c.U32()};
  return entries;
}

Result<std::vector<CttsEntry>> ParseCtts(Payload p) {
  ByteCursor c(p);
  BX_TRY(Version01(c, "ctts"));
  const uint32_t count = BX_TRY(TableCount(c, "ctts", 8));
  std::vector<CttsEntry> entries(count);
  // The cast turns 0xFFFFFE00 into -512.
  for (auto& e : entries) e = {c.U32(), static_cast<int32_t>(c.U32())};
  return entries;
}

Result<std::vector<uint32_t>> ParseStss(Payload p) {
  ByteCursor c(p);
  c.Skip(4);
  const uint32_t count = BX_TRY(TableCount(c, "stss", 4));
  std::vector<uint32_t> entries(count);
  for (auto& e : entries) e = c.U32();
  return entries;
}

Result<std::vector<uint8_t>> ParseSdtp(Payload p) {
  ByteCursor c(p);
  c.Skip(4);
  BX_TRY(CheckRead(c, "sdtp"));
  // The box carries no count of its own, so every byte left becomes an entry.
  return std::vector<uint8_t>(c.Rest().begin(), c.Rest().end());
}

Result<std::vector<StscEntry>> ParseStsc(Payload p) {
  ByteCursor c(p);
  c.Skip(4);
  const uint32_t count = BX_TRY(TableCount(c, "stsc", 12));
  std::vector<StscEntry> entries(count);
  for (auto& e : entries) e = {c.U32(), c.U32(), c.U32()};
  return entries;
}

Result<std::vector<uint64_t>> ParseChunkOffsets(Payload p, FourCC type, bool wide) {
  ByteCursor c(p);
  c.Skip(4);
  const uint32_t count = BX_TRY(TableCount(c, type, wide ? 8 : 4));
  std::vector<uint64_t> offsets(count);
  for (auto& o : offsets) o = wide ? c.U64() : c.U32();
  return offsets;
}

Result<Stsz> ParseStsz(Payload p) {
  ByteCursor c(p);
  c.Skip(4);
  Stsz s;
  s.sample_size = c.U32();
  BX_TRY(CheckRead(c, "stsz"));
  // With a common size no table follows, so the count is kept as declared and nothing is allocated
  // from it.
  if (s.sample_size != 0) {
    s.sample_count = c.U32();
    BX_TRY(CheckRead(c, "stsz"));
    return s;
  }
  s.sample_count = BX_TRY(TableCount(c, "stsz", 4));
  s.sizes.resize(s.sample_count);
  for (auto& size : s.sizes) size = c.U32();
  return s;
}

Result<> ParseStbl(Payload p, Stbl& stbl) {
  return ForEachChildBox(p, "stbl", [&](const ChildBox& b) -> Result<> {
    const FourCC t = b.type;
    if (t == "stsd") return SetOnce(stbl.stsd, BX_TRY(ParseStsd(b.payload)), t);
    if (t == "stts") return SetOnce(stbl.stts, BX_TRY(ParseStts(b.payload)), t);
    if (t == "ctts") return SetOnce(stbl.ctts, BX_TRY(ParseCtts(b.payload)), t);
    if (t == "stss") return SetOnce(stbl.stss, BX_TRY(ParseStss(b.payload)), t);
    if (t == "sdtp") return SetOnce(stbl.sdtp, BX_TRY(ParseSdtp(b.payload)), t);
    if (t == "stsc") return SetOnce(stbl.stsc, BX_TRY(ParseStsc(b.payload)), t);
    if (t == "stsz") return SetOnce(stbl.stsz, BX_TRY(ParseStsz(b.payload)), t);
    if (t == "stco" || t == "co64") {
      // Both forms fill one slot and report under one name, so a file with an stco and a co64 in
      // one stbl is refused.
      return SetOnce(stbl.chunk_offsets, BX_TRY(ParseChunkOffsets(b.payload, t, t == "co64")),
                     FourCC("stco"));
    }
    return base::Ok();
  });
}

Result<> ParseMinf(Payload p, Stbl& stbl) {
  bool seen = false;
  return ForEachChildBox(p, "minf", [&](const ChildBox& b) -> Result<> {
    if (!(b.type == "stbl")) return base::Ok();
    // The Stbl is filled in place and cannot show whether it was set, so a flag catches the second
    // one.
    if (std::exchange(seen, true)) return Errorf("more than one stbl box");
    return ParseStbl(b.payload, stbl);
  });
}

Result<> ParseMdia(Payload p, Trak& trak) {
  bool seen_minf = false;
  return ForEachChildBox(p, "mdia", [&](const ChildBox& b) -> Result<> {
    const FourCC t = b.type;
    if (t == "mdhd") return SetOnce(trak.mdhd, BX_TRY(ParseMdhd(b.payload)), t);
    if (t == "hdlr") return SetOnce(trak.handler_type, BX_TRY(ParseHdlr(b.payload)), t);
    if (t == "elng") return SetOnce(trak.elng, BX_TRY(ParseElng(b.payload)), t);
    if (t == "minf") {
      if (std::exchange(seen_minf, true)) return Errorf("more than one minf box");
      return ParseMinf(b.payload, trak.stbl);
    }
    return base::Ok();
  });
}

Result<Trak> ParseTrak(Payload p) {
  Trak trak;
  bool seen_mdia = false;
  BX_TRY(ForEachChildBox(p, "trak", [&](const ChildBox& b) -> Result<> {
    if (b.type == "tkhd") return SetOnce(trak.tkhd, BX_TRY(ParseTkhd(b.payload)), b.type);
    if (b.type == "mdia") {
      if (std::exchange(seen_mdia, true)) return Errorf("more than one mdia box");
      return ParseMdia(b.payload, trak);
    }
    return base::Ok();
  }));
  return trak;
}

Result<Moov> ParseMoov(Payload p) {
  Moov moov;
  BX_TRY(ForEachChildBox(p, "moov", [&](const ChildBox& b) -> Result<> {
    if (b.type == "mvhd") return SetOnce(moov.mvhd, BX_TRY(ParseMvhd(b.payload)), b.type);
    if (b.type == "mvex") moov.has_mvex = true;
    if (b.type == "trak") {
      // Numbered from 1 for the error message.
      const size_t nr = moov.traks.size() + 1;
      auto trak = ParseTrak(b.payload);
      if (!trak) return Errorf("trak %d: %w", nr, trak.error());
      moov.traks.push_back(std::move(*trak));
    }
    return base::Ok();
  }));
  return moov;
}

}  // namespace

Result<File> DecodeFile(ReadSeeker& stream) {
  File file;
  file.size = BX_TRY(StreamSize(stream));
  BX_TRY(stream.Seek(0, Whence::kStart));
  bool have_moov = false;
  int64_t pos = 0;
  while (pos < file.size) {
    // Fewer than 8 bytes cannot hold a header, so here they are an error, whereas such a remainder
    // inside a container is ignored.
    if (file.size - pos < 8)
      return Errorf("%d stray bytes at the end of the file", file.size - pos);
    // The loop steps by computed position, since the payloads of mdat and unknown boxes are never
    // read and the stream still stands behind their header.
    BX_TRY(stream.Seek(pos, Whence::kStart));
    const BoxHeader h = BX_TRY(ReadBoxHeader(stream));
    const int64_t end = h.End(file.size);
    // A size below the header would make payload_size negative; 0 is exempt because End has
    // already turned it into the end of the file.
    if (h.size != 0 && h.size < static_cast<uint64_t>(h.header_len)) {
      return Errorf("box %q at %d has size %d, below its header", h.type.String(), pos, h.size);
    }
    if (end > file.size) {
      return Errorf("box %q at %d of %d bytes runs past the end of the file (%d bytes)",
                    h.type.String(), pos, h.size, file.size);
    }
    // A box at 100 of 50 bytes with an 8-byte header has a payload of 42.
    const int64_t payload_size = end - pos - h.header_len;
    if (h.type == "moov") {
      if (std::exchange(have_moov, true)) return Errorf("more than one moov box");
      // Tested before the allocation below, which takes its length from the file.
      if (payload_size > kMaxMoovSize) {
        return Errorf("moov box of %d bytes is larger than %d", payload_size, kMaxMoovSize);
      }
      std::vector<uint8_t> payload(static_cast<size_t>(payload_size));
      BX_TRY(base::ReadFull(stream, payload));
      file.moov = BX_TRY(ParseMoov(payload));
    } else if (h.type == "mdat") {
      file.mdats.push_back({pos, h.header_len, static_cast<uint64_t>(payload_size)});
    } else if (h.type == "moof" || h.type == "styp") {
      file.has_fragments = true;
    }
    pos = end;
  }
  if (!have_moov) return Errorf("no moov box");
  return file;
}

}  // namespace brendolax::mp4ffseg
