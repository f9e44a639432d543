/*
 * Writes debug pictures of faces: small crops for a cluster, and a photo with its detections drawn
 * on it. Both paths ask a caller-supplied lookup for a local image file, then put their output
 * into a folder. The cluster export hands its errors to the caller, while the photo export turns
 * them into a log entry.
 */
#include "core/search/face/debug_files.h"

#include "core/base/format.h"
#include "core/base/log.h"
#include "core/ml/file_bytes.h"
#include "core/search/face/detection_image.h"
#include "core/search/face/image_files.h"
#include "core/search/face/private_files.h"
#include "core/utils/image/face_crop.h"

namespace brendolax::face {

namespace {

// libvips's own default.
constexpr int kClusterFaceQuality = 75;

// Reads and decodes the image anew for each face, and does so before creating the file, so an
// unreadable image leaves no empty output behind.
base::Result<> WriteClusterFace(const FaceDetection& face, const std::string& image_path,
                                const std::string& folder) {
  auto bytes = ml::ReadFileBytes(image_path);
  if (!bytes) return base::Errorf("could not open thumbnail file: %w", bytes.error());
  auto image = DecodeImage(*bytes);
  if (!image) return base::Errorf("could not decode thumbnail image: %w", image.error());
  // One box goes in, so the single crop is the front element used below.
  const auto crops = BX_TRY(utils::CropFacesFromImage(*image, std::span(&face.rectangle, 1)));

  if (auto made = MakePrivateFolder(folder); !made) {
    return base::Errorf("could not create destination directory: %w", made.error());
  }
  auto file = CreatePrivateFile(base::Sprintf("%s/face_%d.jpg", folder, face.id));
  if (!file) return base::Errorf("could not create destination file: %w", file.error());
  // An image that cannot be encoded (an empty box) leaves the file empty.
  if (auto jpeg = EncodeJpeg(crops.front(), kClusterFaceQuality)) BX_TRY(WriteAll(*file, *jpeg));
  return base::Ok();
}

base::Result<> SaveDetectionImageOrFail(const base::Context& ctx, platform::Platform& platform,
                                        const RepresentationPath& paths, int64_t media_id,
                                        std::string_view representation,
                                        std::span<const RawFaceDetection> faces) {
  auto cache = platform.CacheDirectory();
  if (!cache) return base::Errorf("could not get cache directory: %w", cache.error());
  const std::optional<std::string> path = paths(ctx, media_id, representation);
  if (!path) return base::Error("could not get thumbnail path");
  // The last chance to stop: the drawing call takes no context, so it runs to its end once
  // started.
  if (auto err = ctx.Err()) return *err;
  return DrawFaceDetections(faces, *path, *cache + "/face");
}

}  // namespace

base::Result<> WriteClusterToFiles(const base::Context& ctx, const Cluster& cluster,
                                   const std::string& folder, const RepresentationPath& paths) {
  // Made up front, so the folder exists even when the cluster is empty or every face is skipped.
  if (auto made = MakePrivateFolder(folder); !made) {
    return base::Errorf("could not create cache directory: %w", made.error());
  }
  for (const FaceDetection& face : cluster.faces) {
    const std::optional<std::string> path = paths(ctx, face.media_id, kLargeRepresentation);
    if (!path) continue;
    // An error ends the loop, but the files of earlier faces stay in the folder.
    BX_TRY(WriteClusterFace(face, *path, folder));
  }
  return base::Ok();
}

// Returns nothing, so a caller cannot tell success from failure except through the log.
void SaveDetectionImage(const base::Context& ctx, platform::Platform& platform,
                        const RepresentationPath& paths, int64_t media_id,
                        std::string_view representation, std::span<const RawFaceDetection> faces) {
  if (auto saved = SaveDetectionImageOrFail(ctx, platform, paths, media_id, representation, faces);
      !saved) {
    base::DefaultLogger().Warn("could not save debug image with face detections", "error",
                               saved.error());
  }
}

}  // namespace brendolax::face
