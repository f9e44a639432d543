// Repo's face operations: the face store and the nearest-neighbour search under the
// repository's lock.
#include "core/db/repo/repo_faces.h"

#include "core/db/repo/closest_faces.h"
#include "core/db/repo/face_store.h"

namespace brendolax::db {

using Ctx = base::Context;

// The header declares this destructor pure virtual, which keeps RepoFaces abstract, yet destroying
// a derived object still calls it. The definition here is what lets such a class link.
RepoFaces::~RepoFaces() = default;

// As in the other locked calls here, the lock is a named local, so it is held until the return
// expression has been evaluated. An unnamed result would be gone at the end of its own statement,
// before the store runs.
base::Result<std::optional<FaceEmbedding>> RepoFaces::GetFaceEmbeddingById(const Ctx& ctx,
                                                                           int64_t id) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).GetFaceEmbeddingById(ctx, id);
}

base::Result<std::vector<FaceEmbedding>> RepoFaces::GetAllFaceEmbeddings(const Ctx& ctx) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).GetAllFaceEmbeddings(ctx);
}

base::Result<std::vector<FaceEmbedding>> RepoFaces::GetAllFaceEmbeddingsForClustering(
    const Ctx& ctx, int64_t model) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).GetAllFaceEmbeddingsForClustering(ctx, model);
}

base::Result<std::vector<FaceEmbedding>> RepoFaces::GetUnclusteredFaceEmbeddings(const Ctx& ctx,
                                                                                 int64_t model) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).GetUnclusteredFaceEmbeddings(ctx, model);
}

base::Result<std::vector<GetPendingSearchTagMediaRow>> RepoFaces::GetPendingFaceEmbeddingMedia(
    const Ctx& ctx) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).GetPendingFaceEmbeddingMedia(ctx);
}

base::Result<std::vector<FaceEmbedding>> RepoFaces::GetPendingFaceEmbeddingsForMedia(
    const Ctx& ctx, int64_t media_id) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).GetPendingFaceEmbeddingsForMedia(ctx, media_id);
}

base::Result<int64_t> RepoFaces::CountFaceEmbeddings(const Ctx& ctx) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).CountFaceEmbeddings(ctx);
}

base::Result<std::vector<FaceForMedium>> RepoFaces::GetFacesForMedium(const Ctx& ctx,
                                                                      int64_t media_id) {
  auto lock = ReadLock();
  return FaceStore(q_, logger_).GetFacesForMedium(ctx, media_id);
}

// The vector and representation are views that this call hands on without copying, so the caller's
// buffers must stay valid until it returns, including any wait for the write lock.
base::Result<> RepoFaces::InsertFaceRecognition(const Ctx& ctx, int64_t media_id,
                                                const utils::RelativeRectangle& box,
                                                std::span<const float> vector, int64_t model,
                                                std::string_view representation) {
  auto lock = WriteLock();
  return FaceStore(q_, logger_)
      .InsertFaceRecognition(ctx, media_id, box, vector, model, representation);
}

base::Result<> RepoFaces::SetClusterForFaceEmbedding(const Ctx& ctx, int64_t face_id,
                                                     int64_t cluster_id, bool core) {
  auto lock = WriteLock();
  return FaceStore(q_, logger_).SetClusterForFaceEmbedding(ctx, face_id, cluster_id, core);
}

base::Result<> RepoFaces::MarkFaceEmbeddingDirty(const Ctx& ctx, int64_t face_id) {
  auto lock = WriteLock();
  return FaceStore(q_, logger_).MarkFaceEmbeddingDirty(ctx, face_id);
}

// One write lock covers the whole batch, so a reader that goes through ReadLock cannot run between
// two of its faces.
base::Result<> RepoFaces::InsertFaceEmbeddingsBulk(const Ctx& ctx,
                                                   std::span<const FaceEmbedding> faces,
                                                   bool dirty) {
  auto lock = WriteLock();
  return FaceStore(q_, logger_).InsertFaceEmbeddingsBulk(ctx, faces, dirty);
}

base::Result<> RepoFaces::UpdateFaceEmbeddings(const Ctx& ctx, std::span<const PulledFace> faces) {
  auto lock = WriteLock();
  return FaceStore(q_, logger_).UpdateFaceEmbeddings(ctx, faces);
}

// Whole embeddings are passed rather than ids, which gives the store the pushed values to hold
// against each row. The lock is taken only here, so a face may have changed since the caller read
// it.
base::Result<> RepoFaces::MarkFaceEmbeddingsClean(const Ctx& ctx,
                                                  std::span<const FaceEmbedding> pushed) {
  auto lock = WriteLock();
  return FaceStore(q_, logger_).MarkFaceEmbeddingsClean(ctx, pushed);
}

// The write lock is taken before the transaction opens and released after Tx returns. The clearing
// is done through the transaction's handle with propagate set to true.
base::Result<> RepoFaces::ClearFaceEmbeddings(const Ctx& ctx) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) { return ClearFaceEmbeddingsTx(ctx, tx, true); });
}

// Takes no lock of its own, because ClearFaceEmbeddings already holds the write lock when it calls
// this; another caller must hold it too. The store is built over tx instead of q_, so its
// statements belong to the caller's transaction.
base::Result<> RepoFaces::ClearFaceEmbeddingsTx(const Ctx& ctx, const Db& tx, bool propagate) {
  return FaceStore(tx, logger_).ClearFaceEmbeddingsTx(ctx, propagate);
}

// The search bypasses FaceStore and runs straight on q_, so the read lock taken here is what keeps
// writers of this class out while it compares vectors.
base::Result<std::vector<FaceEmbeddingWithDistance>> RepoFaces::GetClosestFaces(
    const Ctx& ctx, int64_t face_id, std::span<const float> vector, double max_distance,
    int64_t model) {
  auto lock = ReadLock();
  return FindClosestFaces(q_, ctx, face_id, vector, max_distance, model);
}

// The optional inside the Result keeps "no such face" apart from a failed search, so callers have
// to check both levels.
base::Result<std::optional<FaceEmbeddingWithDistance>> RepoFaces::GetClosestFaceWithCluster(
    const Ctx& ctx, int64_t face_id, std::span<const float> vector, double max_distance,
    int64_t model) {
  auto lock = ReadLock();
  return FindClosestFaceWithCluster(q_, ctx, face_id, vector, max_distance, model);
}

}  // namespace brendolax::db
