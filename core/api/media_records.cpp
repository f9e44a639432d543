/*
 * Checks the segments of a video by size, duration and representation name, returning at the first
 * failure found.
 */
#include "core/api/media_records.h"

#include "core/base/format.h"

namespace brendolax::api {

namespace {

constexpr int64_t kMaxSegmentSize = int64_t{1} << 30;

}  // namespace

base::Result<> Segment::Validate() const {
  // Both ends pass: 0 and 1073741824 bytes are accepted, 1073741825 is not.
  if (size < 0 || size > kMaxSegmentSize) return base::Errorf("invalid segment size %d", size);
  if (duration < 0) return base::Errorf("invalid segment duration %d", duration);
  return base::Ok();
}

base::Result<> ValidateChunks(const Chunks& chunks) {
  for (const auto& [rep, segments] : chunks) {
    if (rep != kVideoRepOrig && rep != kVideoRep1920le) {
      return base::Errorf("invalid video representation '%s'", rep);
    }
    // A representation with no segments passes.
    for (const Segment& segment : segments) BX_TRY(segment.Validate());
  }
  return base::Ok();
}

}  // namespace brendolax::api
