// A whole segmenter run: validate, decode and plan a progressive MP4, write the init and
// media segments beside the prefix, and list them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/mp4ffseg/read_seeker.h"

namespace brendolax::mp4ffseg {

// One written file.
struct Segment {
  std::string path;
  int index = 0;  // 0 for the init segment, k for media segment k
  bool is_init = false;
  uint64_t start_ms = 0;  // the sum of the durations of the media segments before it
  uint64_t duration_ms = 0;
  uint64_t size = 0;  // read from the file system once every file is written
};

// prefix + "_0000.mp4".
std::string InitSegmentPath(const std::string& prefix);
// "%s_%04d.m4s" with the prefix and k.
std::string MediaSegmentPath(const std::string& prefix, int k);

// The fewest bytes of the source a segment stands for: a video whose samples each
// outlast the target would otherwise become one file a sample, however small.
inline constexpr uint64_t kMinBytesPerSegment = 256;

// The most segments a source of `size` bytes lasting `duration_ms` may become: one a
// target's length, and one per kMinBytesPerSegment bytes, whichever is fewer (at least 1).
uint64_t MaxSegments(uint64_t size, uint64_t duration_ms, uint32_t target_ms);

// Removes the init segment and media segments 1 to `count` of the prefix, those that
// are there.
void RemoveSegmentFiles(const std::string& prefix, int count);

// Cuts the stream into segments starting at video sync samples about `target_ms` apart;
// a plan of more than MaxSegments fails ("too many segments: ...") before anything is
// written. A failed run leaves none of its files. The stream must not be used by anyone
// else during the call.
[[nodiscard]] base::Result<std::vector<Segment>> RunWithLogger(ReadSeeker& stream,
                                                               const std::string& prefix,
                                                               uint32_t target_ms,
                                                               const base::Logger& logger);

}  // namespace brendolax::mp4ffseg
