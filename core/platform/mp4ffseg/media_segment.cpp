/*
 * Encodes movie fragments and streams their sample data from source to sink. Samples are added per
 * track, EncodeHeaders then builds the moof and the mdat header, and CopySamples supplies the
 * mdat's payload. These two must walk the tracks and samples in the same order, since the trun
 * offsets and the mdat size are computed from the sample sizes before any data is read. EncodeTo
 * joins them, fragment by fragment, behind a styp.
 */
#include "core/platform/mp4ffseg/media_segment.h"

#include <algorithm>
#include <limits>

#include "core/base/format.h"
#include "core/platform/mp4ffseg/box_writer.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

namespace {

// With this tfhd flag, data offsets count from the first byte of the enclosing moof, so a fragment
// need not know its position in the file.
constexpr uint32_t kTfhdDefaultBaseIsMoof = 0x020000;
// Data offset, then per sample its duration, size, flags and composition offset.
constexpr uint32_t kTrunFlags = 0x000F01;

}  // namespace

Fragment::Fragment(uint32_t sequence_number, const std::vector<uint32_t>& track_ids)
    : sequence_number_(sequence_number) {
  for (const uint32_t id : track_ids) trafs_.push_back({id, {}});
}

// The ID must be one given to the constructor; if an ID was given twice, its samples go to the
// first match. Samples must be added in decoding order, because the tfdt gives just the first
// one's time and durations give the rest.
Result<> Fragment::AddFullSample(uint32_t track_id, const FullSample& sample) {
  for (TrackFragment& t : trafs_) {
    if (t.track_id == track_id) {
      t.samples.push_back(sample);
      return base::Ok();
    }
  }
  return Errorf("no track fragment for track ID %d", track_id);
}

size_t Fragment::SampleCount() const {
  size_t n = 0;
  for (const TrackFragment& t : trafs_) n += t.samples.size();
  return n;
}

uint64_t Fragment::PayloadSize() const {
  uint64_t n = 0;
  for (const TrackFragment& t : trafs_) {
    for (const FullSample& s : t.samples) n += s.size;
  }
  return n;
}

// Writes the moof with zero data offsets first, then patches them, as they depend on the moof's
// final size.
Result<std::vector<uint8_t>> Fragment::EncodeHeaders() const {
  BoxWriter w;
  std::vector<size_t> offset_fields;  // one per trun, patched below
  const size_t moof = w.Begin("moof");
  const size_t mfhd = w.BeginFull("mfhd", 0, 0);
  w.U32(sequence_number_);
  w.End(mfhd);
  for (const TrackFragment& t : trafs_) {
    const size_t traf = w.Begin("traf");
    const size_t tfhd = w.BeginFull("tfhd", 0, kTfhdDefaultBaseIsMoof);
    w.U32(t.track_id);
    w.End(tfhd);
    // A track without samples gets a decode time of 0 and no trun.
    const uint64_t base_time = t.samples.empty() ? 0 : t.samples.front().decode_time;
    const bool wide = base_time > 0xFFFFFFFFu;
    const size_t tfdt = w.BeginFull("tfdt", wide ? 1 : 0, 0);
    wide ? w.U64(base_time) : w.U32(static_cast<uint32_t>(base_time));
    w.End(tfdt);
    if (!t.samples.empty()) {
      const size_t trun = w.BeginFull("trun", 1, kTrunFlags);
      w.U32(static_cast<uint32_t>(t.samples.size()));
      offset_fields.push_back(w.size());
      w.U32(0);
      for (const FullSample& s : t.samples) {
        w.U32(s.duration);
        w.U32(s.size);
        w.U32(s.flags);
        // The cast keeps the two's complement bits, and trun version 1 reads the field as signed:
        // -512 is stored as 0xFFFFFE00.
        w.U32(static_cast<uint32_t>(s.composition_offset));
      }
      w.End(trun);
    }
    w.End(traf);
  }
  w.End(moof);

  const uint64_t payload = PayloadSize();
  // The compact mdat header has a 32-bit size that includes its own 8 bytes. A payload of
  // 0xFFFFFFF7 just fits; one byte more needs the 16-byte header.
  const bool large_mdat = payload + 8 > 0xFFFFFFFFu;
  // Each trun's data starts behind the moof, the mdat header and the truns before it.
  uint64_t data_offset = w.size() + (large_mdat ? 16 : 8);
  size_t field = 0;
  for (const TrackFragment& t : trafs_) {
    // Skipping empty tracks here mirrors the loop above, so field stays in step with
    // offset_fields. With a 200-byte moof and a first track of 1000 bytes, the offsets are 208 and
    // 1208.
    if (t.samples.empty()) continue;
    // The trun's data offset is a signed 32-bit field.
    if (data_offset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return Errorf("fragment %d: data offset %d does not fit a trun", sequence_number_,
                    data_offset);
    }
    w.PatchU32(offset_fields[field++], static_cast<uint32_t>(data_offset));
    for (const FullSample& s : t.samples) data_offset += s.size;
  }

  if (large_mdat) {
    // A size of 1 says that the real size follows the type as 64 bits.
    w.U32(1);
    w.Type("mdat");
    w.U64(payload + 16);
  } else {
    w.U32(static_cast<uint32_t>(payload + 8));
    w.Type("mdat");
  }
  return w.Take();
}

Result<> Fragment::CopySamples(ReadSeeker& source, FileSink& sink) const {
  for (const TrackFragment& t : trafs_) {
    // Samples that follow each other in the source (the samples of a chunk) are read
    // as one run.
    size_t i = 0;
    while (i < t.samples.size()) {
      const uint64_t start = t.samples[i].offset;
      uint64_t end = start + t.samples[i].size;
      // Samples at 1000 (200 bytes), 1200 (300 bytes) and 1600 give one run from 1000 to 1500,
      // then a new seek to 1600.
      for (++i; i < t.samples.size() && t.samples[i].offset == end; ++i) end += t.samples[i].size;
      if (auto r = source.Seek(static_cast<int64_t>(start), Whence::kStart); !r) {
        return Errorf("seek to sample offset %d: %w", start, r.error());
      }
      for (uint64_t pos = start; pos < end;) {
        // Space flushes a full buffer and so returns some room each time, which keeps this loop
        // advancing. A run longer than the room is read in several parts.
        const std::span<uint8_t> room = BX_TRY(sink.Space());
        const auto want = static_cast<size_t>(std::min<uint64_t>(room.size(), end - pos));
        if (auto r = base::ReadFull(source, room.first(want)); !r) {
          return Errorf("read sample data at offset %d: %w", pos, r.error());
        }
        // Committed only after the full read, so a failed read adds no bytes to the output.
        sink.Commit(want);
        pos += want;
      }
    }
  }
  return base::Ok();
}

// The sink is left open, so its owner still has to Close it. An error can leave part of the
// segment already written to it.
Result<> MediaSegment::EncodeTo(FileSink& sink) const {
  BoxWriter styp;
  const size_t box = styp.Begin("styp");
  styp.Type("cmfs");
  styp.U32(0);
  styp.Type("dash");
  styp.Type("msdh");
  styp.End(box);
  BX_TRY(sink.Write(styp.bytes()));
  for (const Fragment& f : fragments_) {
    BX_TRY(sink.Write(BX_TRY(f.EncodeHeaders())));
    BX_TRY(f.CopySamples(source_, sink));
  }
  return base::Ok();
}

}  // namespace brendolax::mp4ffseg
