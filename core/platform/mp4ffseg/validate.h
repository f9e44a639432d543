// The cheap look at a file's top level before the full decode, and the guarded decode.
#pragma once

#include "core/base/error.h"
#include "core/platform/mp4ffseg/boxes.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::mp4ffseg {

// The file must begin with ftyp and hold a moov among the next 100 top-level boxes.
// Only box headers are read; the stream is left at its start on success.
[[nodiscard]] base::Result<> ValidateMP4Structure(ReadSeeker& stream);

// Validates, then decodes with the media data left in the stream. A failure raised
// inside the decoder (running out of memory) is returned as an error.
[[nodiscard]] base::Result<File> SafeDecodeFile(ReadSeeker& stream);

}  // namespace brendolax::mp4ffseg
