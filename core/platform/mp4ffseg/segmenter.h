// The segmenter's plan: which samples of which track go into which media segment of a
// fragmented MP4 cut from a progressive one. Segments begin at sync samples of the first
// video track; every other kept track is cut at the same decode times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/boxes.h"
#include "core/platform/mp4ffseg/sample_table.h"

namespace brendolax::mp4ffseg {

// Samples start_nr to end_nr of a track, both inclusive; empty when start_nr > end_nr.
struct SampleInterval {
  uint32_t start_nr = 1;
  uint32_t end_nr = 0;

  bool Empty() const { return start_nr > end_nr; }
};

// A video sample that starts a segment, with its times in the video track's time scale.
struct SyncPoint {
  uint32_t sample_nr = 0;
  uint64_t decode_time = 0;
  int64_t pres_time = 0;  // decode time plus composition offset
};

struct Track {
  std::string track_type;  // "video" or "audio"
  const Trak* in_trak = nullptr;
  SampleTable samples;
  uint32_t time_scale = 0;  // the source's media time scale, kept by the output
  uint32_t track_id = 0;    // in the output; set when the init segment is built
  std::string lang;
  std::vector<SampleInterval> segments;  // index 0 for media segment 1
};

struct Segmenter {
  const File* in_file = nullptr;
  std::vector<Track> tracks;  // in the order of the source's traks
  int nr_segs = 0;

  // Plans every track's intervals on these sync points.
  [[nodiscard]] base::Result<> SetTargetSegmentation(uint32_t video_time_scale,
                                                     const std::vector<SyncPoint>& points);
};

// The first "video" track, or nullptr.
const Track* FirstVideoTrack(const Segmenter& segmenter);

// The kept tracks of a decoded progressive file; a fragmented one is refused.
[[nodiscard]] base::Result<Segmenter> NewSegmenter(const File& file);

struct SegmentStarts {
  uint32_t video_time_scale = 0;
  std::vector<SyncPoint> points;
};

// The segment starts on the first video track: a candidate (a sync sample, or any sample
// without a sync table) starts a segment once its presentation time reaches a threshold
// that grows by the target for every segment started.
[[nodiscard]] base::Result<SegmentStarts> GetSegmentStartsFromVideo(const Segmenter& segmenter,
                                                                    uint32_t target_ms);

// One interval of the track per sync point, aligned on the points' decode times.
[[nodiscard]] base::Result<std::vector<SampleInterval>> GetSegmentIntervals(
    uint32_t video_time_scale, const std::vector<SyncPoint>& points, const SampleTable& samples,
    uint32_t track_time_scale);

// The duration of each of the track's intervals, in whole milliseconds.
std::vector<uint64_t> SegmentDurationsMs(const Track& track);

}  // namespace brendolax::mp4ffseg
