/*
 * Produces one unit-length vector per face of a photo. GenerateEmbeddings cuts out all the faces
 * first, then passes them one at a time to EmbedCrop, which resizes the crop, has the model run on
 * it, decodes the answer and leaves the check and scaling of the first row to ToUnitLength. Errors
 * gain a prefix naming the failed step on their way up, and in debug mode WriteImgToFile saves the
 * resized crop before the model runs.
 */
#include "core/search/face/face_embedder.h"

#include <cmath>

#include "core/base/clock.h"
#include "core/base/format.h"
#include "core/ml/model_files.h"
#include "core/search/face/image_files.h"
#include "core/search/face/model_run.h"
#include "core/search/face/private_files.h"
#include "core/search/face/rotated_crop.h"
#include "core/utils/image/model_input.h"

namespace brendolax::face {

namespace {

constexpr int kDebugCropQuality = 100;

base::Duration Since(base::SteadyTime start) { return base::SystemClock().SteadyNow() - start; }

}  // namespace

base::Result<Embedding> ToUnitLength(std::span<const float> row) {
  if (row.size() != kEmbeddingLength) {
    return base::Errorf("embedding has %d values, not %d", row.size(), kEmbeddingLength);
  }
  float sum = 0;
  for (const float x : row) sum = std::fma(x, x, sum);
  const float norm = std::sqrt(sum);
  // Written as a negated comparison so that NaN is refused as well as zero, since an ordering
  // comparison with NaN is false. The second test catches squares that overflow the 32-bit sum to
  // infinity.
  if (!(norm > 0) || !std::isfinite(norm)) {
    return base::Errorf("embedding has no usable length (norm %v)", norm);
  }
  Embedding unit(row.begin(), row.end());
  // 128 values of 1000 have the norm sqrt(1.28e8), about 11314, so each becomes about 0.0884.
  for (float& x : unit) x /= norm;
  return unit;
}

base::Result<> WriteImgToFile(const vips::VImage& image, const std::string& folder,
                              int64_t media_id, size_t index) {
  if (auto made = MakePrivateFolder(folder); !made) {
    return base::Errorf("could not create destination directory: %w", made.error());
  }
  const std::string path = base::Sprintf("%s/face_%d_%d.jpg", folder, media_id, index);
  auto file = CreatePrivateFile(path);
  if (!file) return base::Errorf("could not create destination file: %w", file.error());
  const std::vector<uint8_t> jpeg = BX_TRY(EncodeJpeg(image, kDebugCropQuality));
  return WriteAll(*file, jpeg);
}

base::Result<Embedding> FaceEmbedder::EmbedCrop(const vips::VImage& crop, size_t index,
                                                int64_t media_id) const {
  base::SteadyTime start = base::SystemClock().SteadyNow();
  auto scaled = utils::ResizeForML(crop, kEmbedderInputSize);
  if (!scaled) return base::Errorf("could not resize face crop: %w", scaled.error());
  logger_.Debug("Face resized for embedding", "faceIdx", index, "duration", Since(start));
  // The clock restarts here, so in debug mode the time logged for the embedding task includes
  // writing the crop.
  start = base::SystemClock().SteadyNow();

  if (debug_mode_) {
    auto cache = platform_.CacheDirectory();
    if (!cache) return base::Errorf("could not get cache directory: %w", cache.error());
    // The resized crop is what gets saved, so the file shows the model's input up to JPEG loss. A
    // failed write ends the embedding of the face.
    if (auto written = WriteImgToFile(*scaled, *cache + "/face/embedding_crops", media_id, index);
        !written) {
      return base::Errorf("could not write face image to file: %w", written.error());
    }
  }

  auto result = RunModel(platform_, ml::kFaceNetModel, *scaled, kEmbedderInputSize);
  if (!result) {
    return base::Errorf("failed to start embedding task via ONNX for face %d: %w", index,
                        result.error());
  }
  logger_.Debug("Embedding task finished", "faceIdx", index, "duration", Since(start));
  auto rows = DecodeRows(*result);
  if (!rows) {
    return base::Errorf("failed to decode embedding results for face %d: %w", index, rows.error());
  }
  // Must come before front(), which is undefined on an empty list of rows.
  if (rows->empty()) return base::Errorf("embedding model gave no row for face %d", index);
  auto unit = ToUnitLength(rows->front());
  if (!unit) return base::Errorf("refused the embedding of face %d: %w", index, unit.error());
  return std::move(*unit);
}

base::Result<std::vector<Embedding>> FaceEmbedder::GenerateEmbeddings(
    const base::Context&, const vips::VImage& image, std::span<const RawFaceDetection> faces,
    int64_t media_id) const {
  const base::SteadyTime start = base::SystemClock().SteadyNow();
  // All crops are made before the first model run, so a failure to crop costs no inference.
  auto crops = CropRotatedFacesFromImage(image, faces);
  if (!crops) return base::Errorf("could not crop faces from image: %w", crops.error());
  logger_.Debug("Faces cropped for embedding", "count", crops->size(), "duration", Since(start));

  std::vector<Embedding> embeddings;
  embeddings.reserve(crops->size());
  for (size_t i = 0; i < crops->size(); ++i) {
    embeddings.push_back(BX_TRY(EmbedCrop((*crops)[i], i, media_id)));
  }
  return embeddings;
}

}  // namespace brendolax::face
