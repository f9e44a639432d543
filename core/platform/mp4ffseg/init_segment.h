// The CMAF init segment of a segmenter's tracks: ftyp, and a moov with mvhd, mvex and
// one trak per track whose sample description is copied from the source.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/segmenter.h"

namespace brendolax::mp4ffseg {

// The movie time scale of the init segment.
inline constexpr uint32_t kInitMovieTimeScale = 90000;

// Builds the init segment's bytes and numbers the tracks 1, 2, 3 ... in order, setting
// each track's track_id. Track headers carry the identity matrix.
[[nodiscard]] base::Result<std::vector<uint8_t>> MakeMuxedInitSegment(Segmenter& segmenter);

}  // namespace brendolax::mp4ffseg
