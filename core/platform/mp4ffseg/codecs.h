// Which video and audio codec an MP4 file holds, read from the sample descriptions of
// its tracks without decoding the file. Only the boxes on the path moov, trak, mdia,
// hdlr/minf, stbl, stsd are read; everything else, the media data above all, is passed
// by a seek, so the cost does not grow with the file. "Loose": files that a full decode
// would refuse still give their codes as long as the path is readable.
#pragma once

#include <string>

#include "core/base/error.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::mp4ffseg {

// The four-character code of the first sample entry of the first video track ("avc1",
// "hvc1", …) and of the first audio track ("mp4a", …), empty when there is none. A track
// counts only when its hdlr box comes before its minf box.
struct AVCodecs {
  std::string video;
  std::string audio;
};

// The whole top level was walked and neither code was found.
const base::Error& ErrNoAVCodecs();

// Rewinds the stream and walks the whole top level. `found` receives the codes met so
// far also when the walk fails (a moov cut short by the end of the stream gives the
// end-of-file error with the codes read before it). The stream is left wherever the walk
// stopped.
base::Result<> DetectAVCodecsLoose(ReadSeeker& stream, AVCodecs& found);

}  // namespace brendolax::mp4ffseg
