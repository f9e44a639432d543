// A CMAF media segment: a styp box and movie fragments, each a moof with one traf per
// track and an mdat with the samples of the first track, then those of the second...
//
// Samples are held as their file offsets in the source, not as bytes: encoding copies
// them from the source straight into the output's write buffer, so a segment never
// needs its media data in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/file_sink.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::mp4ffseg {

struct FullSample {
  uint32_t flags = 0;  // in the layout of sample_flags
  uint32_t duration = 0;
  uint32_t size = 0;
  int32_t composition_offset = 0;
  uint64_t decode_time = 0;
  uint64_t offset = 0;  // of the sample's bytes in the source
};

class Fragment {
 public:
  // A moof with an mfhd of the sequence number and a traf per track ID, in order.
  Fragment(uint32_t sequence_number, const std::vector<uint32_t>& track_ids);

  // Appends the sample to the track's trun; the first sample sets the tfdt.
  [[nodiscard]] base::Result<> AddFullSample(uint32_t track_id, const FullSample& sample);
  size_t SampleCount() const;

  // The moof with its data offsets set, and the mdat header for its payload.
  [[nodiscard]] base::Result<std::vector<uint8_t>> EncodeHeaders() const;
  // The media data, copied from the source in sample order.
  [[nodiscard]] base::Result<> CopySamples(ReadSeeker& source, FileSink& sink) const;

 private:
  struct TrackFragment {
    uint32_t track_id;
    std::vector<FullSample> samples;
  };
  uint64_t PayloadSize() const;

  uint32_t sequence_number_;
  std::vector<TrackFragment> trafs_;
};

class MediaSegment {
 public:
  // A segment whose styp is ("cmfs", 0, "dash", "msdh"); no sidx.
  explicit MediaSegment(ReadSeeker& source) : source_(source) {}
  void AddFragment(Fragment f) { fragments_.push_back(std::move(f)); }
  [[nodiscard]] base::Result<> EncodeTo(FileSink& sink) const;

 private:
  ReadSeeker& source_;
  std::vector<Fragment> fragments_;
};

}  // namespace brendolax::mp4ffseg
