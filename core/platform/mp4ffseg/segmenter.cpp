/*
 * Plans how a progressive file is cut, without reading sample data. NewSegmenter picks the tracks,
 * GetSegmentStartsFromVideo chooses the starting video samples, and SetTargetSegmentation turns
 * these into one sample interval per track and segment, from which SegmentDurationsMs can then
 * compute lengths. Sample numbers start at 1 and times are ticks of the track's own scale. The
 * plan points into the File, which must outlive it.
 */
#include "core/platform/mp4ffseg/segmenter.h"

#include <algorithm>
#include <limits>

#include "core/base/format.h"

namespace brendolax::mp4ffseg {

using base::Errorf;
using base::Result;

namespace {

uint64_t ClampTo64(unsigned __int128 v) {
  return v > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                  : static_cast<uint64_t>(v);
}

// A track's language: the extended tag when the source has one, else the mdhd code.
std::string TrackLanguage(const Trak& trak) {
  if (trak.elng) return *trak.elng;
  return trak.mdhd->language;
}

}  // namespace

Result<Segmenter> NewSegmenter(const File& file) {
  if (file.IsFragmented()) return base::Error("segmented input file not supported");
  Segmenter s;
  s.in_file = &file;
  for (size_t i = 0; i < file.moov.traks.size(); ++i) {
    const Trak& trak = file.moov.traks[i];
    if (!trak.handler_type) continue;
    std::string type;
    if (*trak.handler_type == "vide") {
      type = "video";
    } else if (*trak.handler_type == "soun") {
      type = "audio";
    } else {
      continue;  // subtitles, timed metadata, time codes and hints are dropped
    }
    // Checked for kept tracks only, and before TrackLanguage reads mdhd. The number in the message
    // counts all source traks, dropped ones included.
    if (!trak.mdhd) return Errorf("trak %d: missing mdhd box", i + 1);
    auto samples = SampleTable::New(trak.stbl, file.size);
    if (!samples) return Errorf("trak %d: %w", i + 1, samples.error());
    s.tracks.push_back(Track{.track_type = type,
                             .in_trak = &trak,
                             .samples = std::move(*samples),
                             .time_scale = trak.mdhd->time_scale,
                             .lang = TrackLanguage(trak)});
  }
  return s;
}

const Track* FirstVideoTrack(const Segmenter& segmenter) {
  for (const Track& t : segmenter.tracks) {
    if (t.track_type == "video") return &t;
  }
  return nullptr;
}

Result<SegmentStarts> GetSegmentStartsFromVideo(const Segmenter& segmenter, uint32_t target_ms) {
  const Track* video = FirstVideoTrack(segmenter);
  if (!video) return base::Error("Cannot handle case with no video track yet");
  const SampleTable& samples = video->samples;
  SegmentStarts out;
  out.video_time_scale = video->time_scale;
  // At least one tick, or the threshold would never move: 5 ms at 3 ticks a second rounds down to
  // 0.
  const uint64_t step = std::max<uint64_t>(1, uint64_t{target_ms} * video->time_scale / 1000);

  // The threshold is 64-bit so that it keeps growing past 2^32 ticks (13 hours at 90 kHz)
  // instead of wrapping round and accepting every later candidate.
  uint64_t threshold = 0;
  const auto consider = [&](uint32_t n) {
    const uint64_t decode = samples.DecodeTime(n);
    // Signed and wider than 64 bits, so a negative offset gives a time below zero instead of
    // wrapping to a huge one.
    const __int128 pres = static_cast<__int128>(decode) + samples.CompositionOffset(n);
    if (pres < static_cast<__int128>(threshold)) return;
    out.points.push_back(
        {n, decode,
         static_cast<int64_t>(std::clamp<__int128>(pres, 0, std::numeric_limits<int64_t>::max()))});
    // Grows from the old threshold, not from the accepted sample. With 6 s and key frames at 0,
    // 10, 11 and 12 s, accepting 10 moves it from 6 to 12, so 11 is passed over and 12 accepted.
    if (__builtin_add_overflow(threshold, step, &threshold)) {
      threshold = std::numeric_limits<uint64_t>::max();
    }
  };
  const auto& sync = samples.SyncSamples();
  if (sync && !sync->empty()) {
    for (const uint32_t n : *sync) consider(n);
  } else {
    // The test for 0 ends the loop if n wraps after the largest 32-bit sample number.
    for (uint32_t n = 1; n <= samples.SampleCount() && n != 0; ++n) consider(n);
  }
  return out;
}

Result<> Segmenter::SetTargetSegmentation(uint32_t video_time_scale,
                                          const std::vector<SyncPoint>& points) {
  for (Track& t : tracks) {
    t.segments = BX_TRY(GetSegmentIntervals(video_time_scale, points, t.samples, t.time_scale));
  }
  nr_segs = static_cast<int>(points.size());
  return base::Ok();
}

Result<std::vector<SampleInterval>> GetSegmentIntervals(uint32_t video_time_scale,
                                                        const std::vector<SyncPoint>& points,
                                                        const SampleTable& samples,
                                                        uint32_t track_time_scale) {
  // A single point never reaches the division below, so only two or more need a scale.
  if (video_time_scale == 0 && points.size() > 1) {
    return Errorf("video time scale 0 with %d segments", points.size());
  }
  const uint64_t count = samples.SampleCount();
  std::vector<SampleInterval> out(points.size());
  // The first interval begins at sample 1 even when the first sync point is later. 64 bits keep
  // end + 1 from wrapping.
  uint64_t start = 1;
  for (size_t j = 0; j < points.size(); ++j) {
    if (start > count) continue;  // the track is used up: the interval stays empty
    uint64_t end = count;
    if (j + 1 < points.size()) {
      const uint64_t time = ClampTo64(static_cast<unsigned __int128>(points[j + 1].decode_time) *
                                      track_time_scale / video_time_scale);
      // A failed lookup means that the track ends before the next segment starts.
      if (auto next = samples.FirstSampleAtOrAfter(time)) {
        // Each interval takes at least one sample while any are left: with start 3 and next 3 it
        // becomes 3 to 3.
        end = std::min(std::max<uint64_t>(*next, start + 1) - 1, count);
      }
    }
    out[j] = {static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
    start = end + 1;
  }
  return out;
}

std::vector<uint64_t> SegmentDurationsMs(const Track& track) {
  std::vector<uint64_t> out;
  out.reserve(track.segments.size());
  for (const SampleInterval& iv : track.segments) {
    // A zero entry keeps the indexes in step with the segments.
    if (iv.Empty() || track.time_scale == 0) {
      out.push_back(0);
      continue;
    }
    const uint64_t ticks =
        track.samples.DecodeTime(uint64_t{iv.end_nr} + 1) - track.samples.DecodeTime(iv.start_nr);
    out.push_back(ClampTo64(static_cast<unsigned __int128>(ticks) * 1000 / track.time_scale));
  }
  return out;
}

}  // namespace brendolax::mp4ffseg
