/*
 * Writes the init segment and then one file for each planned segment, with one fragment that holds
 * the samples of every track's interval. GetFullSamplesForInterval collects the positions and
 * properties of the samples and refuses those outside the media data; the fragment gathers them,
 * and EncodeTo writes the segment through a FileSink. The segmenter must already hold its plan,
 * with nr_segs intervals in each track. An error stops the run where it is and leaves the files
 * written so far to the caller.
 */
#include "core/platform/mp4ffseg/segment_writer.h"

#include <algorithm>
#include <chrono>

#include "core/base/format.h"
#include "core/platform/mp4ffseg/init_segment.h"
#include "core/platform/mp4ffseg/run.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kSampleDependsOnNothing = 0x02000000;  // sample_depends_on = 2
constexpr uint32_t kSampleIsNonSync = 0x00010000;

// Whether the bytes lie inside one mdat payload; mdats are in file order.
bool InMediaData(const std::vector<MediaData>& mdats, uint64_t offset, uint32_t size) {
  // Finds the last mdat whose payload starts at or before the offset; without one, the bytes lie
  // before all media data.
  const auto it = std::upper_bound(
      mdats.begin(), mdats.end(), offset,
      [](uint64_t o, const MediaData& m) { return o < static_cast<uint64_t>(m.PayloadStart()); });
  if (it == mdats.begin()) return false;
  const MediaData& m = *(it - 1);
  const uint64_t within = offset - static_cast<uint64_t>(m.PayloadStart());
  // Subtracting instead of adding offset and size keeps the test from wrapping. In a payload of
  // 100 bytes, 10 bytes at position 90 pass and 11 do not.
  return within <= m.payload_size && size <= m.payload_size - within;
}

}  // namespace

// Without a sync table or a dependency byte the flags stay 0. A dependency byte replaces the flags
// derived from the sync table, except that the non-sync bit is kept: 0x20 shifted by 20 gives
// 0x02000000, the same value as kSampleDependsOnNothing.
uint32_t TranslateSampleFlagsForFragment(const SampleTable& samples, uint32_t n) {
  uint32_t flags = 0;
  bool non_sync = false;
  if (samples.SyncSamples()) {
    non_sync = !samples.IsSyncListed(n);
    flags = non_sync ? kSampleIsNonSync : kSampleDependsOnNothing;
  }
  // The dependency byte holds is_leading, depends_on, is_depended_on and redundancy,
  // which sit 20 bits up in sample_flags.
  if (const auto dependency = samples.Dependency(n)) {
    flags = static_cast<uint32_t>(*dependency) << 20 | (non_sync ? kSampleIsNonSync : 0);
  }
  return flags;
}

Result<std::vector<FullSample>> GetFullSamplesForInterval(const File& file, const Track& track,
                                                          uint32_t first, uint32_t last) {
  std::vector<FullSample> out;
  // Both ends are inclusive, so first > last is how an empty interval is written; it gives no
  // samples and no error.
  if (first > last) return out;
  const SampleTable& t = track.samples;
  out.reserve(last - first + 1);
  // The 64-bit counter lets the loop end even when last is the largest 32-bit number.
  for (uint64_t n = first; n <= last; ++n) {
    const auto nr = static_cast<uint32_t>(n);
    FullSample s;
    s.offset = BX_TRY(t.Offset(nr));
    s.size = t.Size(nr);
    if (!InMediaData(file.mdats, s.offset, s.size)) {
      return Errorf(
          "sample data out of bounds: sample %d at offset=%d, size=%d lies outside the media data",
          nr, s.offset, s.size);
    }
    s.duration = t.Duration(nr);
    s.decode_time = t.DecodeTime(nr);
    s.composition_offset = t.CompositionOffset(nr);
    s.flags = TranslateSampleFlagsForFragment(t, nr);
    out.push_back(s);
  }
  return out;
}

Result<> WriteBoxToFile(const std::string& path, const std::function<Result<>(FileSink&)>& encode) {
  auto sink = BX_TRY(FileSink::Create(path));
  BX_TRY(encode(sink));
  // The result of Close is passed on, so an error that shows only when the file is closed still
  // fails the write.
  return sink.Close();
}

Result<> MakeSingleTrackSegments(const base::Logger& logger, Segmenter& segmenter, const File& file,
                                 ReadSeeker& source, const std::string& prefix) {
  auto started = Clock::now();
  // The init segment is built in memory first, so a failure to build it creates no file.
  const std::vector<uint8_t> init = BX_TRY(MakeMuxedInitSegment(segmenter));
  BX_TRY(WriteBoxToFile(InitSegmentPath(prefix), [&](FileSink& sink) { return sink.Write(init); }));
  logger.Debug("[mp4ffseg] init segment written", "duration", Clock::now() - started);

  std::vector<uint32_t> track_ids;
  for (const Track& t : segmenter.tracks) track_ids.push_back(t.track_id);

  for (int k = 1; k <= segmenter.nr_segs; ++k) {
    const auto segment_started = Clock::now();
    // The segment is given the source stream because the samples collected below carry positions,
    // not bytes.
    MediaSegment segment(source);
    Fragment fragment(static_cast<uint32_t>(k), track_ids);
    for (const Track& t : segmenter.tracks) {
      const auto read_started = Clock::now();
      // Segments are numbered from 1, as in the file names and the fragment's sequence number, but
      // the intervals are indexed from 0.
      const SampleInterval iv = t.segments[k - 1];
      const std::vector<FullSample> samples =
          BX_TRY(GetFullSamplesForInterval(file, t, iv.start_nr, iv.end_nr));
      logger.Debug("[mp4ffseg] samples read", "seg", k, "track", t.track_type, "samples",
                   samples.size(), "duration", Clock::now() - read_started);
      for (const FullSample& s : samples) BX_TRY(fragment.AddFullSample(t.track_id, s));
    }
    // Counted before the fragment is moved into the segment, since it must not be asked
    // afterwards.
    const size_t sample_count = fragment.SampleCount();
    segment.AddFragment(std::move(fragment));
    const auto write_started = Clock::now();
    BX_TRY(WriteBoxToFile(MediaSegmentPath(prefix, k),
                          [&](FileSink& sink) { return segment.EncodeTo(sink); }));
    const auto done = Clock::now();
    logger.Debug("[mp4ffseg] segment written", "seg", k, "samples", sample_count, "write_duration",
                 done - write_started, "total_duration", done - segment_started);
  }
  return base::Ok();
}

}  // namespace brendolax::mp4ffseg
