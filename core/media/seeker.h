// Repositioning a stream: the readers over plain files and over bytes in memory can
// seek, a member of a zip archive cannot. Callers that need random access ask a reader
// for this interface and buffer the stream when it lacks it.
#pragma once

#include <cstdint>

#include "core/base/error.h"

namespace brendolax::media {

enum class Whence { kStart, kCurrent, kEnd };

class Seeker {
 public:
  virtual ~Seeker() = default;
  // Moves to `offset` from `whence` and gives the new offset from the start.
  virtual base::Result<int64_t> Seek(int64_t offset, Whence whence) = 0;
};

}  // namespace brendolax::media
