/*
 * Indexes the faces of one medium: choose an image, detect, embed the faces that are not low
 * quality, then replace the medium's stored faces through a single repo call. The image is a
 * photo's local original when it can be read and decoded, else the large representation, and the
 * name of the one used is stored with each face. An error before Store leaves the stored faces as
 * they were. In debug mode a background task draws the detections once they are stored, which is
 * why destruction goes through Close.
 */
#include "core/search/face_indexer.h"

#include <algorithm>

#include "core/base/format.h"
#include "core/ml/file_bytes.h"
#include "core/search/face/debug_files.h"
#include "core/search/face/image_files.h"
#include "core/search/face/yolov5_face_recognizer.h"

namespace brendolax::search {

namespace {

constexpr int64_t kPhoto = 0;
// 1 MiB a read. A 2.5 MiB stream whose reads fill their room takes three reads with data and a
// fourth that returns 0.
constexpr size_t kReadChunk = 1 << 20;

// Every byte of the stream, into memory: the detector and the crops cut the image
// several times.
base::Result<std::vector<uint8_t>> ReadAll(media::ReadCloserWithSize& reader) {
  std::vector<uint8_t> bytes;
  // Room for the last, empty read too, so that a file of the size it claims is read
  // without copying.
  bytes.reserve(static_cast<size_t>(std::max<int64_t>(reader.Size(), 0)) + kReadChunk);
  for (;;) {
    const size_t at = bytes.size();
    // Grows by a chunk, reads into the new part and cuts back to what came: after a first read of
    // 300 bytes the next one starts at 300. Short reads are therefore fine, and only a read of 0
    // bytes ends the loop.
    bytes.resize(at + kReadChunk);
    const size_t n = BX_TRY(reader.Read(std::span(bytes).subspan(at)));
    bytes.resize(at + n);
    if (n == 0) return bytes;
  }
}

}  // namespace

FaceIndexer::FaceIndexer(db::Repo& repo, face::ThumbnailProvider& thumbnails,
                         platform::Platform& platform, const face::FaceRecognizer& recognizer,
                         const face::FaceEmbedder& embedder, OriginalReader& originals,
                         base::Logger logger)
    : repo_(repo),
      thumbnails_(thumbnails),
      platform_(platform),
      recognizer_(recognizer),
      embedder_(embedder),
      originals_(originals),
      logger_(std::move(logger)) {}

FaceIndexer::~FaceIndexer() { Close(); }

// The destructor calls this again after an explicit Close, so it must stay harmless to repeat.
void FaceIndexer::Close() { debug_images_.Close(); }

// A failure here is logged and gives nullopt, never an error, so that the caller can fall back to
// the large representation. The caller must have checked that the medium has a local reference, as
// it is dereferenced untested.
std::optional<FaceIndexer::Image> FaceIndexer::Original(const db::Medium& medium) {
  logger_.Info("Using local reference");
  auto reader = originals_.GetOriginalReader(*medium.local_reference);
  if (!reader) {
    logger_.Warn("Failed to get original reader", "err", reader.error());
    return std::nullopt;
  }
  // A read error is held in `bytes` instead of being returned at once, so the reader is released
  // on both paths.
  auto bytes = ReadAll(**reader);
  (void)(*reader)->Release();
  // A read error takes the place of the decoder's, so the one branch below logs both kinds.
  auto image = bytes ? face::DecodeImage(*bytes) : base::Result<vips::VImage>(bytes.error());
  if (!image) {
    logger_.Warn("Error decoding original image", "err", image.error());
    return std::nullopt;
  }
  return Image{std::move(*image), face::kOriginalRepresentation};
}

// The last resort: a failure here is an error and ends the indexing of the medium.
base::Result<FaceIndexer::Image> FaceIndexer::LargeRepresentation(const base::Context& ctx,
                                                                  const db::Medium& medium) {
  logger_.Info("Using medium representation");
  const auto path = thumbnails_.GetThumbnailPath(ctx, medium.id, face::kLargeRepresentation);
  if (!path) return base::Error("could not get image path");
  auto bytes = ml::ReadFileBytes(*path);
  if (!bytes) return base::Errorf("could not open image: %w", bytes.error());
  auto image = face::DecodeImage(*bytes);
  if (!image) return base::Errorf("could not decode image: %w", image.error());
  return Image{std::move(*image), face::kLargeRepresentation};
}

base::Result<std::vector<SearchLabel>> FaceIndexer::IndexMediaItem(const base::Context& ctx,
                                                                   const db::Medium& medium,
                                                                   const i18n::Translations&) {
  std::optional<Image> image;
  // A video may have a local file too, but only a medium of type kPhoto has it tried.
  if (medium.type == kPhoto && medium.local_reference) image = Original(medium);
  if (!image) image = BX_TRY(LargeRepresentation(ctx, medium));

  auto faces = recognizer_.RecognizeFace(ctx, image->pixels);
  if (!faces) return base::Errorf("could not recognize face: %w", faces.error());
  if (faces->empty()) {
    // The empty set is stored as well, so that faces from an earlier indexing go away.
    BX_TRY(Store(ctx, medium.id, {}, {}, {}, image->representation));
    return std::vector<SearchLabel>{};
  }

  std::vector<face::RawFaceDetection> good, low_quality;
  // Both lists keep the detector's order, and Store pairs good[i] with embeddings[i] by position.
  for (const face::RawFaceDetection& f : *faces) (f.low_quality ? low_quality : good).push_back(f);
  logger_.Info(
      base::Sprintf("Found %d/%d faces in %s", good.size(), faces->size(), medium.file_name));

  auto embeddings = embedder_.GenerateEmbeddings(ctx, image->pixels, good, medium.id);
  if (!embeddings)
    return base::Errorf("could not generate face embeddings: %w", embeddings.error());
  // Store indexes the embeddings by the position of the good faces, so a shorter list would be
  // read past its end.
  if (embeddings->size() != good.size()) {
    return base::Errorf("number of embeddings (%d) does not match number of recognitions (%d)",
                        embeddings->size(), good.size());
  }
  BX_TRY(Store(ctx, medium.id, good, *embeddings, low_quality, image->representation));

  // Comes after Store, so a medium whose faces could not be stored gets no drawing. Moving `faces`
  // is fine here because the two lists hold copies of their own.
  if (recognizer_.IsDebugModeSet()) {
    // On copies: the task may outlive this call, never the indexer.
    debug_images_.Go([this, media_id = medium.id, rep = std::string(image->representation),
                      all = std::move(*faces)](const base::Context& task_ctx) {
      face::SaveDetectionImage(task_ctx, platform_, face::PathsOf(thumbnails_), media_id, rep, all);
    });
  }
  return std::vector<SearchLabel>{};
}

// Needs one embedding for each good face, in the same order; low-quality faces need none.
base::Result<> FaceIndexer::Store(const base::Context& ctx, int64_t media_id,
                                  std::span<const face::RawFaceDetection> good,
                                  std::span<const face::Embedding> embeddings,
                                  std::span<const face::RawFaceDetection> low_quality,
                                  std::string_view representation) {
  const int64_t model = recognizer_.Model();
  std::vector<db::FaceEmbedding> rows;
  rows.reserve(good.size() + low_quality.size());
  // The box is stored as a corner and a size: one from (0.1, 0.2) to (0.3, 0.5) becomes min 0.1,
  // 0.2 with width 0.2 and height 0.3.
  const auto add = [&](const face::RawFaceDetection& f, std::vector<float> vector, int64_t m) {
    const face::RelativeRectangle& box = f.rectangle;
    rows.push_back({.media_id = media_id,
                    .embedding = std::move(vector),
                    .model = m,
                    .min_x = box.min.x,
                    .min_y = box.min.y,
                    .width = box.max.x - box.min.x,
                    .height = box.max.y - box.min.y,
                    .representation = std::string(representation)});
  };
  for (size_t i = 0; i < good.size(); ++i) add(good[i], embeddings[i], model);
  // Low-quality faces are kept, never clustered: a zero vector and the negated model.
  for (const face::RawFaceDetection& f : low_quality) {
    // Model 1 is stored as -1, and ChooseThumbnailFace passes over negative models. A detector
    // numbered 0 could not be marked this way, as its negation is the same.
    add(f, std::vector<float>(face::kEmbeddingLength, 0.0f), -model);
  }
  // One transaction in place of the medium's faces from an earlier indexing (after the
  // index was cleared, or a placeholder that was not written, or two paths indexing it
  // at once): a medium that fails here has none of its faces stored.
  auto stored = repo_.ReplaceMediumFaces(ctx, media_id, model, rows);
  if (!stored) return base::Errorf("could not insert face recognition: %w", stored.error());
  // The repo reports a medium that is gone as false, not as an error; it becomes one here so that
  // the caller does not take the medium for indexed.
  if (!*stored) {
    return base::Errorf("could not insert face recognition: medium %d no longer exists", media_id);
  }
  return base::Ok();
}

std::shared_ptr<Indexer> NewModelFaceIndexer(db::Repo& repo, face::ThumbnailProvider& thumbnails,
                                             platform::Platform& platform,
                                             platform::Platform& model_host,
                                             OriginalReader& originals, base::Logger logger,
                                             bool debug) {
  // Destroyed in reverse order: the indexer before the models it runs.
  struct Owner {
    Owner(db::Repo& repo, face::ThumbnailProvider& thumbnails, platform::Platform& platform,
          platform::Platform& model_host, OriginalReader& originals, const base::Logger& logger,
          bool debug)
        : recognizer(model_host, logger, debug),
          embedder(model_host, logger, debug),
          indexer(repo, thumbnails, platform, recognizer, embedder, originals, logger) {}
    // Members are built in the order declared, so both models exist when the indexer takes its
    // references to them.
    face::Yolov5FaceRecognizer recognizer;
    face::FaceEmbedder embedder;
    FaceIndexer indexer;
  };
  auto owner =
      std::make_shared<Owner>(repo, thumbnails, platform, model_host, originals, logger, debug);
  // The pointer shows the indexer but shares ownership of the whole Owner, so the models live as
  // long as any copy of it.
  return std::shared_ptr<Indexer>(owner, &owner->indexer);
}

}  // namespace brendolax::search
