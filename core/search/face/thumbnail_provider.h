// What the face code holds of the thumbnail cache provider: the local file of a medium's
// representation, and the cached picture of one face.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/context.h"
#include "core/media_cache/thumbnail_provider.h"
#include "core/search/face/debug_files.h"

namespace brendolax::face {

using ThumbnailProvider = media_cache::ThumbnailProvider;

// The provider's GetThumbnailPath as the debug files take it; the provider outlives it.
inline RepresentationPath PathsOf(ThumbnailProvider& provider) {
  return [&provider](const base::Context& ctx, int64_t media_id, std::string_view rep) {
    return provider.GetThumbnailPath(ctx, media_id, rep);
  };
}

}  // namespace brendolax::face
