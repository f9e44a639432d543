// What the indexers need of the thumbnail provider: the local file of one of a medium's
// representations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"

namespace brendolax::search {

// The representation of a medium's local original.
inline constexpr std::string_view kOriginalRepresentation = "orig";
// The rendition whose longer side is at most 1920 pixels.
inline constexpr std::string_view kLargeRepresentation = "1920le";

class ThumbnailPaths {
 public:
  virtual ~ThumbnailPaths() = default;
  // The path of the medium's representation of that name, from the cache, rendered or
  // fetched; nothing when it cannot be had.
  virtual std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t media_id,
                                                      std::string_view representation) = 0;
};

}  // namespace brendolax::search
