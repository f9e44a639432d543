// Finds the faces in a medium's image, computes a vector for each usable face, and stores
// every face with its box for clustering. It returns no labels: the index service then
// links the face placeholder, which marks the medium as handled.
//
// Registered only where the ONNX runtime loads and both face models exist. In debug mode
// each photo's detections are also drawn into the cache folder by a background task of
// the indexer's own, cancelled and joined by Close.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/platform/platform.h"
#include "core/search/face/face_embedder.h"
#include "core/search/face/face_recognizer.h"
#include "core/search/face/thumbnail_provider.h"
#include "core/search/indexer.h"
#include "core/search/original_reader.h"
#include "core/utils/run/task_group.h"

namespace brendolax::search {

class FaceIndexer final : public Indexer {
 public:
  // Everything given outlives the indexer; `platform` gives the cache folder of the
  // debug images.
  FaceIndexer(db::Repo& repo, face::ThumbnailProvider& thumbnails, platform::Platform& platform,
              const face::FaceRecognizer& recognizer, const face::FaceEmbedder& embedder,
              OriginalReader& originals, base::Logger logger);
  ~FaceIndexer() override;  // Close

  int64_t ID() const override { return kLabelTypeFaces; }
  // A photo's local original when it opens and decodes (turned upright), else the
  // medium's "1920le" representation. The faces found take the place of the medium's
  // faces of the detector's model, all together or not at all: a medium indexed again
  // (a failure, a cleared index, two paths at once) keeps one copy of each face. A
  // medium deleted meanwhile fails and gets no faces.
  base::Result<std::vector<SearchLabel>> IndexMediaItem(
      const base::Context& ctx, const db::Medium& medium,
      const i18n::Translations& translations) override;
  std::string Name() const override { return "face"; }
  bool UsesAI() const override { return true; }

  // Cancels the debug images still being drawn and waits for them; none start afterwards.
  void Close();
  // Waits for the debug images started so far, cancelling none.
  void WaitForDebugImages() { debug_images_.Wait(); }

 private:
  struct Image {
    vips::VImage pixels;
    std::string_view representation;
  };
  // The original of a photo with a local file, when it can be had.
  std::optional<Image> Original(const db::Medium& medium);
  base::Result<Image> LargeRepresentation(const base::Context& ctx, const db::Medium& medium);
  base::Result<> Store(const base::Context& ctx, int64_t media_id,
                       std::span<const face::RawFaceDetection> good,
                       std::span<const face::Embedding> embeddings,
                       std::span<const face::RawFaceDetection> low_quality,
                       std::string_view representation);

  db::Repo& repo_;
  face::ThumbnailProvider& thumbnails_;
  platform::Platform& platform_;
  const face::FaceRecognizer& recognizer_;
  const face::FaceEmbedder& embedder_;
  OriginalReader& originals_;
  base::Logger logger_;
  // Last: joined before anything its tasks use goes.
  utils::TaskGroup debug_images_;
};

// The indexer over the face detector and embedder of the host's models, which it owns. The
// host and everything else given outlive it.
std::shared_ptr<Indexer> NewModelFaceIndexer(db::Repo& repo, face::ThumbnailProvider& thumbnails,
                                             platform::Platform& platform,
                                             platform::Platform& model_host,
                                             OriginalReader& originals, base::Logger logger,
                                             bool debug);

}  // namespace brendolax::search
