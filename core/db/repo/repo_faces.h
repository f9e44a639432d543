// The face area of the repository: face embeddings and the nearest-neighbour search over
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/db.h"
#include "core/db/queries/records.h"
#include "core/db/queries/search_label_media_queries.h"
#include "core/db/repo/face_records.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::utils {
struct RelativeRectangle;
}

namespace brendolax::db {

class RepoFaces : public virtual RepoCore {
 public:
  // ---- Face embeddings ----

  base::Result<std::optional<FaceEmbedding>> GetFaceEmbeddingById(const base::Context& ctx,
                                                                  int64_t id);
  base::Result<std::vector<FaceEmbedding>> GetAllFaceEmbeddings(const base::Context& ctx);
  base::Result<std::vector<FaceEmbedding>> GetAllFaceEmbeddingsForClustering(
      const base::Context& ctx, int64_t model);
  base::Result<std::vector<FaceEmbedding>> GetUnclusteredFaceEmbeddings(const base::Context& ctx,
                                                                        int64_t model);
  base::Result<std::vector<GetPendingSearchTagMediaRow>> GetPendingFaceEmbeddingMedia(
      const base::Context& ctx);
  base::Result<std::vector<FaceEmbedding>> GetPendingFaceEmbeddingsForMedia(
      const base::Context& ctx, int64_t media_id);
  base::Result<int64_t> CountFaceEmbeddings(const base::Context& ctx);
  base::Result<std::vector<FaceForMedium>> GetFacesForMedium(const base::Context& ctx,
                                                             int64_t media_id);
  base::Result<> InsertFaceRecognition(const base::Context& ctx, int64_t media_id,
                                       const utils::RelativeRectangle& box,
                                       std::span<const float> vector, int64_t model,
                                       std::string_view representation);
  base::Result<> SetClusterForFaceEmbedding(const base::Context& ctx, int64_t face_id,
                                            int64_t cluster_id, bool core);
  base::Result<> MarkFaceEmbeddingDirty(const base::Context& ctx, int64_t face_id);
  base::Result<> InsertFaceEmbeddingsBulk(const base::Context& ctx,
                                          std::span<const FaceEmbedding> faces, bool dirty);
  // The faces indexing found in a medium, in place of its faces of that model (usable
  // ones stored under `model`, low-quality ones under its negation), in one transaction:
  // a medium indexed again keeps one copy of each face. A stored face found again (the
  // same box and vector) keeps its row with its id, cluster and state; the others go,
  // and the new ones are stored pending. False, and nothing stored, when the medium has
  // no row any more (medium_faces.cpp).
  base::Result<bool> ReplaceMediumFaces(const base::Context& ctx, int64_t media_id, int64_t model,
                                        std::span<const FaceEmbedding> faces);
  // A pull's faces over the rows it read (face_store.h).
  base::Result<> UpdateFaceEmbeddings(const base::Context& ctx, std::span<const PulledFace> faces);
  // Only the faces still as pushed turn clean.
  base::Result<> MarkFaceEmbeddingsClean(const base::Context& ctx,
                                         std::span<const FaceEmbedding> pushed);
  base::Result<> ClearFaceEmbeddings(const base::Context& ctx);
  base::Result<> ClearFaceEmbeddingsTx(const base::Context& ctx, const Db& tx, bool propagate);

  // ---- Nearest-neighbour face search ----

  base::Result<std::vector<FaceEmbeddingWithDistance>> GetClosestFaces(
      const base::Context& ctx, int64_t face_id, std::span<const float> vector, double max_distance,
      int64_t model);
  base::Result<std::optional<FaceEmbeddingWithDistance>> GetClosestFaceWithCluster(
      const base::Context& ctx, int64_t face_id, std::span<const float> vector, double max_distance,
      int64_t model);

 protected:
  ~RepoFaces() override = 0;
};

}  // namespace brendolax::db
