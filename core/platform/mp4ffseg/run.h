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

// Cuts the stream into segments starting at video sync samples about `target_ms` apart.
// The stream must not be used by anyone else during the call.
[[nodiscard]] base::Result<std::vector<Segment>> RunWithLogger(ReadSeeker& stream,
                                                               const std::string& prefix,
                                                               uint32_t target_ms,
                                                               const base::Logger& logger);

}  // namespace brendolax::mp4ffseg
