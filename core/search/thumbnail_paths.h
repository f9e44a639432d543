// What the indexers need of the thumbnail provider: the local file of one of a medium's
// representations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/search/face/debug_files.h"

namespace brendolax::search {

// The representation of a medium's local original, and the rendition whose longer side
// is at most 1920 pixels.
using face::kLargeRepresentation;
using face::kOriginalRepresentation;

class ThumbnailPaths {
 public:
  virtual ~ThumbnailPaths() = default;
  // The path of the medium's representation of that name, from the cache, rendered or
  // fetched; nothing when it cannot be had.
  virtual std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t media_id,
                                                      std::string_view representation) = 0;
};

}  // namespace brendolax::search
