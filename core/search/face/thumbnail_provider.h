// What the face code needs of the thumbnail cache provider: the local file of a medium's
// representation, and the cached picture of one face.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/search/face/debug_files.h"

namespace brendolax::face {

class ThumbnailProvider {
 public:
  virtual ~ThumbnailProvider() = default;
  // The face's picture: its box, widened by a quarter on each side, cut from the medium's
  // representation of that name, stored as JPEG in the cache on first use. A missing
  // face, medium or representation and a failed decode or store are errors.
  virtual base::Result<std::optional<std::string>> GetFaceThumbnailPath(
      const base::Context& ctx, int64_t face_id, std::string_view representation) = 0;
  // The medium's representation of that name from the cache, rendered or fetched; for
  // "orig" the local original. Nothing when it cannot be had.
  virtual std::optional<std::string> GetThumbnailPath(const base::Context& ctx, int64_t media_id,
                                                      std::string_view representation) = 0;
};

// The provider's GetThumbnailPath as the debug files take it; the provider outlives it.
inline RepresentationPath PathsOf(ThumbnailProvider& provider) {
  return [&provider](const base::Context& ctx, int64_t media_id, std::string_view rep) {
    return provider.GetThumbnailPath(ctx, media_id, rep);
  };
}

}  // namespace brendolax::face
