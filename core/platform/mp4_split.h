// The split of a transcoded web video into fragmented-MP4 streaming segments, and the
// patch that carries the source's rotation into the init segment: the segment writer
// builds fresh track headers with the identity matrix, so the source's video tkhd
// matrix is copied over it byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/read_seeker.h"
#include "core/platform/mp4ffseg/run.h"

namespace brendolax::platform {

// Creates the folder named by the prefix, writes the segments beside it (prefix +
// "_0000.mp4", "_0001.m4s" ...) and patches the init segment's video matrix. A failure
// leaves none of the segments (the folder stays).
[[nodiscard]] base::Result<std::vector<mp4ffseg::Segment>> SplitMP4ToFMP4(
    mp4ffseg::ReadSeeker& source, const std::string& prefix, uint32_t target_ms);

// Copies the 36 matrix bytes of the source's first video track header into the first
// video track header of the init segment; nothing else in the file changes.
[[nodiscard]] base::Result<> PatchInitVideoMatrixFromSource(mp4ffseg::ReadSeeker& source,
                                                            const std::string& init_path);

// The offset of the matrix in the tkhd of the first video trak of the first moov.
[[nodiscard]] base::Result<int64_t> FindVideoTkhdMatrixOffset(mp4ffseg::ReadSeeker& stream);

}  // namespace brendolax::platform
