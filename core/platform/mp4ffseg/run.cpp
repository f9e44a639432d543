/*
 * Runs the whole cut in a fixed order: rewind, decode, build a segmenter, plan the start points,
 * bound their number, turn them into sample intervals, then write the files and list them. The
 * Segmenter carries the plan from step to step, and its nr_segs sets both how many media files are
 * written and how many a failed run removes. Nothing is written before the plan is accepted, so
 * the earlier errors return at once, while a failure of writing or listing goes through
 * RemoveSegmentFiles.
 */
#include "core/platform/mp4ffseg/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "core/base/format.h"
#include "core/platform/mp4ffseg/segment_writer.h"
#include "core/platform/mp4ffseg/segmenter.h"
#include "core/platform/mp4ffseg/validate.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;
using Clock = std::chrono::steady_clock;

std::string InitSegmentPath(const std::string& prefix) { return prefix + "_0000.mp4"; }

std::string MediaSegmentPath(const std::string& prefix, int k) {
  return base::Sprintf("%s_%04d.m4s", prefix, k);
}

uint64_t MaxSegments(uint64_t size, uint64_t duration_ms, uint32_t target_ms) {
  // The division drops a partial target length, and the + 2 leaves room for it and one more:
  // 10,000 ms at a target of 6000 gives 1 + 2 = 3. A target of 0 takes the other branch, as it
  // cannot be a divisor.
  const uint64_t by_duration = target_ms == 0 ? duration_ms + 1 : duration_ms / target_ms + 2;
  return std::max<uint64_t>(1, std::min(by_duration, size / kMinBytesPerSegment + 1));
}

void RemoveSegmentFiles(const std::string& prefix, int count) {
  ::unlink(InitSegmentPath(prefix).c_str());
  // The results of unlink are ignored, so a count above the number of files really written does no
  // harm.
  for (int k = 1; k <= count; ++k) ::unlink(MediaSegmentPath(prefix, k).c_str());
}

namespace {

// The video track's whole duration, in milliseconds.
uint64_t VideoDurationMs(const Segmenter& segmenter) {
  const Track* video = FirstVideoTrack(segmenter);
  if (video == nullptr || video->time_scale == 0) return 0;
  const SampleTable& samples = video->samples;
  // One past the last sample gives the sum of all durations. The count is widened before the + 1,
  // so that the largest 32-bit count does not wrap to 0.
  const uint64_t ticks = samples.DecodeTime(uint64_t{samples.SampleCount()} + 1);
  // Ticks times 1000 may not fit in 64 bits, so the product is taken in 128 and the quotient is
  // clamped rather than cut off.
  const unsigned __int128 ms = static_cast<unsigned __int128>(ticks) * 1000 / video->time_scale;
  return static_cast<uint64_t>(
      std::min<unsigned __int128>(ms, std::numeric_limits<uint64_t>::max()));
}

Result<std::vector<Segment>> WriteAndList(const base::Logger& logger, Segmenter& segmenter,
                                          const File& file, ReadSeeker& stream,
                                          const std::string& prefix) {
  const auto writing = Clock::now();
  BX_TRY(MakeSingleTrackSegments(logger, segmenter, file, stream, prefix));
  logger.Debug("[mp4ffseg] all segments written", "duration", Clock::now() - writing);

  std::vector<Segment> out;
  out.push_back({.path = InitSegmentPath(prefix), .index = 0, .is_init = true});
  uint64_t start_ms = 0;
  int k = 0;
  // Start times are the running sum of the durations before them: durations 0, 2000, 2000 give
  // starts 0, 0, 2000.
  for (const uint64_t duration : SegmentDurationsMs(*FirstVideoTrack(segmenter))) {
    ++k;
    out.push_back({.path = MediaSegmentPath(prefix, k),
                   .index = k,
                   .start_ms = start_ms,
                   .duration_ms = duration});
    start_ms += duration;
  }
  // Sizes are read after the writer has returned; one file that cannot be looked up fails the
  // whole list.
  for (Segment& s : out) {
    struct stat st;
    if (::stat(s.path.c_str(), &st) != 0) {
      return Errorf("could not open %s: %w", s.path, base::Error(std::strerror(errno)));
    }
    s.size = static_cast<uint64_t>(st.st_size);
  }
  return out;
}

}  // namespace

Result<std::vector<Segment>> RunWithLogger(ReadSeeker& stream, const std::string& prefix,
                                           uint32_t target_ms, const base::Logger& logger) {
  const auto started = Clock::now();
  if (auto r = stream.Seek(0, Whence::kStart); !r) return Errorf("seek start: %w", r.error());

  auto file = SafeDecodeFile(stream);
  if (!file) return Errorf("error decoding file: %w", file.error());
  logger.Debug("[mp4ffseg] DecodeFile", "duration", Clock::now() - started);

  auto segmenter = NewSegmenter(*file);
  if (!segmenter) return Errorf("error creating segmenter: %w", segmenter.error());

  const auto planning = Clock::now();
  const SegmentStarts starts = BX_TRY(GetSegmentStartsFromVideo(*segmenter, target_ms));
  // This leaves the position at the end of the stream, so later reads of sample data must seek
  // first.
  const uint64_t size =
      static_cast<uint64_t>(std::max<int64_t>(0, BX_TRY(stream.Seek(0, Whence::kEnd))));
  const uint64_t duration_ms = VideoDurationMs(*segmenter);
  if (const uint64_t most = MaxSegments(size, duration_ms, target_ms);
      starts.points.size() > most) {
    return Errorf("too many segments: %d planned for %d bytes lasting %d ms, at most %d",
                  starts.points.size(), size, duration_ms, most);
  }
  if (auto r = segmenter->SetTargetSegmentation(starts.video_time_scale, starts.points); !r) {
    return Errorf("error setting target segmentation: %w", r.error());
  }
  logger.Debug("[mp4ffseg] segmentation plan", "segments", starts.points.size(), "duration",
               Clock::now() - planning);

  Result<std::vector<Segment>> out = WriteAndList(logger, *segmenter, *file, stream, prefix);
  if (!out) {
    // The writer may have stopped at any segment, so the planned number is used and not the number
    // written.
    RemoveSegmentFiles(prefix, segmenter->nr_segs);
    return out;
  }
  logger.Debug("[mp4ffseg] Run complete", "total_segments", out->size(), "total_duration",
               Clock::now() - started);
  return out;
}

}  // namespace brendolax::mp4ffseg
