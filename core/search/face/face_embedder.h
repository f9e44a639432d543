// Face vectors: each good face cut out with its eyes level, scaled to 112×112, run
// through the "facenet" model by the host, and scaled to unit length.
//
// A vector that cannot be stored is refused here, before the face indexer stores it: one
// whose length is not 128, or whose norm is zero or not finite (dividing by it would
// store NaN values that no distance can compare).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/platform/platform.h"
#include "core/search/face/face_detection.h"

namespace brendolax::face {

inline constexpr int kEmbedderInputSize = 112;

using Embedding = std::vector<float>;

class FaceEmbedder {
 public:
  // `platform` is the desktop host itself; `debug_mode` is the feature flag "face_debug"
  // when the container builds the embedder.
  FaceEmbedder(platform::Platform& platform, base::Logger logger, bool debug_mode)
      : platform_(platform), logger_(std::move(logger)), debug_mode_(debug_mode) {}

  // One unit-length vector per face, in order. A failure at any face ends the call with
  // that face's error and no vectors. In debug mode every scaled crop is also written as
  // "face/embedding_crops/face_<medium id>_<index>.jpg" under the cache folder. The
  // context is not consulted. Faces run one after another; the embedder keeps no mutable
  // state, so workers call it at once.
  base::Result<std::vector<Embedding>> GenerateEmbeddings(const base::Context& ctx,
                                                          const vips::VImage& image,
                                                          std::span<const RawFaceDetection> faces,
                                                          int64_t media_id) const;

  bool debug_mode() const { return debug_mode_; }

 private:
  base::Result<Embedding> EmbedCrop(const vips::VImage& crop, size_t index, int64_t media_id) const;

  platform::Platform& platform_;
  base::Logger logger_;
  bool debug_mode_;
};

// The model's first row as a stored face vector: 128 values scaled to unit length, the
// sum of squares accumulated with fused multiply-adds in 32-bit floats.
base::Result<Embedding> ToUnitLength(std::span<const float> row);

// Writes `image` as "face_<medium id>_<index>.jpg" (JPEG quality 100) into `folder`,
// created as needed; both private.
base::Result<> WriteImgToFile(const vips::VImage& image, const std::string& folder,
                              int64_t media_id, size_t index);

}  // namespace brendolax::face
