// Decoding of a whole MP4 file from a seekable stream with the media data left in the
// stream. Every box size and table count is checked against its parent and the stream
// before anything is read or allocated, so a malformed file gives an error.
#pragma once

#include "core/base/error.h"
#include "core/platform/mp4ffseg/boxes.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::mp4ffseg {

// The largest moov read into memory; even many hours of video keep their tables far
// below it.
inline constexpr int64_t kMaxMoovSize = 256 << 20;

[[nodiscard]] base::Result<File> DecodeFile(ReadSeeker& stream);

}  // namespace brendolax::mp4ffseg
