// Reading back a media segment that the writer made, box by box, for tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/box_header.h"

namespace brendolax::mp4ffseg {

struct FragmentSample {
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
  int32_t composition_offset = 0;
};

struct TrackFragmentInfo {
  uint32_t track_id = 0;
  uint32_t tfhd_flags = 0;
  uint8_t tfdt_version = 0;
  uint64_t base_decode_time = 0;
  bool has_trun = false;
  int32_t data_offset = 0;  // from the moof's first byte
  std::vector<FragmentSample> samples;
};

struct MediaSegmentInfo {
  std::vector<FourCC> top_level;    // the box types in order
  std::vector<FourCC> styp_brands;  // major, then the compatible ones
  uint32_t sequence_number = 0;
  size_t moof_start = 0;
  std::vector<TrackFragmentInfo> trafs;
};

base::Result<MediaSegmentInfo> ReadMediaSegment(std::span<const uint8_t> file);

}  // namespace brendolax::mp4ffseg
