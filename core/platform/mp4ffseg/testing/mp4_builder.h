// Small progressive MP4 files built in memory for tests, with exactly the sample tables a
// case needs. The bytes of sample n of track t all have the value SampleByte(t, n), so a
// test can tell where every sample landed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/mp4ffseg/box_header.h"

namespace brendolax::mp4ffseg {

inline constexpr std::array<uint32_t, 9> kIdentity = {0x00010000, 0, 0, 0,         0x00010000,
                                                      0,          0, 0, 0x40000000};
// A 90-degree turn, as cameras record portrait video.
inline constexpr std::array<uint32_t, 9> kRotate90 = {0, 0x00010000, 0, 0xFFFF0000, 0,
                                                      0, 0,          0, 0x40000000};

struct SyntheticTrack {
  FourCC handler = "vide";
  uint32_t track_id = 1;
  uint32_t time_scale = 1000;
  std::string language = "und";
  std::optional<std::string> elng;
  FourCC entry = "avc1";
  std::vector<uint32_t> durations;           // one per sample
  std::vector<uint32_t> sizes;               // one per sample
  std::vector<int32_t> composition_offsets;  // empty: no ctts
  std::optional<std::vector<uint32_t>> sync;
  std::optional<std::vector<uint8_t>> sdtp;
  uint8_t tkhd_version = 0;
  std::array<uint32_t, 9> matrix = kIdentity;
  uint32_t samples_per_chunk = 1;
};

// `count` samples of equal duration and size.
SyntheticTrack UniformTrack(FourCC handler, uint32_t track_id, uint32_t time_scale, uint32_t count,
                            uint32_t duration, uint32_t size);

struct SyntheticMovie {
  std::vector<SyntheticTrack> tracks;
  bool split_media_data = false;        // the second half of the chunks in a second mdat
  std::vector<uint8_t> trailing_boxes;  // appended as they are
};

std::vector<uint8_t> BuildMp4(const SyntheticMovie& movie);

uint8_t SampleByte(size_t track_index, uint32_t sample_nr);

}  // namespace brendolax::mp4ffseg
