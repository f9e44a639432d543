/*
 * Walks the top-level boxes of a segment and goes down into moof and traf, filling plain structs
 * that tests compare. Payloads are read in place through ByteCursor, and an error inside a nested
 * walk ends the outer one. Boxes of other types are listed at the top level but not parsed.
 */
#include "core/platform/mp4ffseg/testing/segment_reader.h"

#include "core/base/format.h"
#include "core/platform/mp4ffseg/byte_cursor.h"
#include "core/platform/mp4ffseg/child_boxes.h"

namespace brendolax::mp4ffseg {

using base::Result;

namespace {

Result<TrackFragmentInfo> ReadTraf(std::span<const uint8_t> payload) {
  TrackFragmentInfo t;
  BX_TRY(ForEachChildBox(payload, "traf", [&](const ChildBox& b) -> Result<> {
    ByteCursor c(b.payload);
    const uint8_t version = c.U8();
    // Version and flags share one 32-bit word: 8 bits of version, then 24 of flags, read here as 8
    // and 16.
    const uint32_t flags = static_cast<uint32_t>(c.U8()) << 16 | c.U16();
    if (b.type == "tfhd") {
      t.tfhd_flags = flags;
      t.track_id = c.U32();
    } else if (b.type == "tfdt") {
      t.tfdt_version = version;
      t.base_decode_time = version == 1 ? c.U64() : c.U32();
    } else if (b.type == "trun") {
      t.has_trun = true;
      const uint32_t count = c.U32();
      t.data_offset = static_cast<int32_t>(c.U32());
      // Checking the cursor each round stops a count larger than the box from running on.
      for (uint32_t i = 0; i < count && !c.failed(); ++i) {
        // The trun flags are not consulted: a data offset and all four fields per sample are
        // expected, in this order.
        t.samples.push_back({c.U32(), c.U32(), c.U32(), static_cast<int32_t>(c.U32())});
      }
    }
    if (c.failed()) return base::Errorf("%s too short", b.type.String());
    return base::Ok();
  }));
  return t;
}

}  // namespace

Result<MediaSegmentInfo> ReadMediaSegment(std::span<const uint8_t> file) {
  MediaSegmentInfo info;
  BX_TRY(ForEachChildBox(file, "file", [&](const ChildBox& b) -> Result<> {
    info.top_level.push_back(b.type);
    if (b.type == "styp") {
      ByteCursor c(b.payload);
      info.styp_brands.push_back(c.Type());
      c.Skip(4);
      while (c.Remaining() >= 4) info.styp_brands.push_back(c.Type());
    } else if (b.type == "moof") {
      // A trun's data offset is added to this position to find its samples in the file.
      info.moof_start = static_cast<size_t>(b.box.data() - file.data());
      return ForEachChildBox(b.payload, "moof", [&](const ChildBox& m) -> Result<> {
        if (m.type == "mfhd") info.sequence_number = ByteCursor(m.payload.subspan(4)).U32();
        if (m.type == "traf") info.trafs.push_back(BX_TRY(ReadTraf(m.payload)));
        return base::Ok();
      });
    }
    return base::Ok();
  }));
  return info;
}

}  // namespace brendolax::mp4ffseg
