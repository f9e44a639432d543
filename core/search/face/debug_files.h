// The debug files that the face indexer and the face-cluster service leave in the cache
// folder with the feature flag "face_debug" on: the detection image of a photo, and the
// faces of a cluster as small JPEG files. Both private to the user, never read back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/platform/platform.h"
#include "core/search/face/clustering_types.h"
#include "core/search/face/face_detection.h"

namespace brendolax::face {

// The representation the faces of a photo were found on when the original was used.
inline constexpr std::string_view kOriginalRepresentation = "orig";
// The representation the indexer falls back to, and the one cluster faces are cut from.
inline constexpr std::string_view kLargeRepresentation = "1920le";

// The local path of a medium's representation, or none: what the thumbnail provider's
// GetThumbnailPath answers.
using RepresentationPath = std::function<std::optional<std::string>(
    const base::Context& ctx, int64_t media_id, std::string_view representation)>;

// Writes each face of the cluster, cut from its medium's "1920le" representation, as
// "face_<face id>.jpg" (the encoder's default quality) into `folder`. A face whose
// medium has no such representation is skipped; the first other error ends the call.
base::Result<> WriteClusterToFiles(const base::Context& ctx, const Cluster& cluster,
                                   const std::string& folder, const RepresentationPath& paths);

// The indexer's debug image of one photo: the representation the faces were found on,
// drawn with every face into the folder "face" of the cache folder. A failure is logged
// at WARN as "could not save debug image with face detections" on the process's default
// logger; the photo's indexing is not affected. Stops early when `ctx` ends.
void SaveDetectionImage(const base::Context& ctx, platform::Platform& platform,
                        const RepresentationPath& paths, int64_t media_id,
                        std::string_view representation, std::span<const RawFaceDetection> faces);

}  // namespace brendolax::face
