/*
 * Writes what a page of the media pull gathered about faces and labels into the repository, one
 * bulk call per kind of change. The functions share a pattern: an empty input costs no call, a
 * failed call comes back wrapped with what was being done, and a timing line is logged only after
 * success. They keep no state between calls, and the service's methods at the end pass their own
 * services on to them.
 */
#include "core/sync/media_relations_store.h"

#include <chrono>

#include "core/base/format.h"
#include "core/sync/remote_sync_service.h"

namespace brendolax::sync {

namespace {

// Whole milliseconds since `start`, as the timing lines write them.
class Stopwatch {
 public:
  // The cast cuts off fractions, so 1.9 ms is written as "1ms" and anything shorter than a
  // millisecond as "0ms".
  std::string Text() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return base::Sprintf("%dms",
                         std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

 private:
  // Started by construction, so a watch has to be declared just before the work it times. The
  // steady clock is not moved by changes of the system time.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

base::Result<> StoreNewFaces(const base::Context& ctx, const SyncServices& s,
                             std::span<const db::FaceEmbedding> faces) {
  if (faces.empty()) return base::Ok();
  s.logger.Info("inserting face embeddings...");
  const Stopwatch watch;
  // These faces came from the service, so they are stored without a dirty mark.
  if (auto done = s.repo->InsertFaceEmbeddingsBulk(ctx, faces, /*dirty=*/false); !done) {
    return base::Errorf("error inserting face embeddings: %w", done.error());
  }
  s.logger.Info("face embedding insertions took", "duration", watch.Text(), "count", faces.size());
  return base::Ok();
}

base::Result<> StoreChangedFaces(const base::Context& ctx, const SyncServices& s,
                                 std::span<const db::PulledFace> faces) {
  if (faces.empty()) return base::Ok();
  s.logger.Info("updating face embeddings...");
  const Stopwatch watch;
  if (auto done = s.repo->UpdateFaceEmbeddings(ctx, faces); !done) {
    return base::Errorf("error updating face embeddings: %w", done.error());
  }
  // The count is the number of faces handed in. A face whose row changed since the pull read it is
  // counted too, though it is not written.
  s.logger.Info("face embedding updates took", "duration", watch.Text(), "count", faces.size());
  return base::Ok();
}

base::Result<> StoreFaceExclusions(const base::Context& ctx, const SyncServices& s,
                                   const std::map<int64_t, std::vector<int64_t>>& exclusions) {
  if (exclusions.empty()) return base::Ok();
  const Stopwatch watch;
  if (auto done = s.repo->ExcludeFacesFromClusterBulk(ctx, exclusions); !done) {
    return base::Errorf("error inserting face cluster exclusions: %w", done.error());
  }
  // Counts faces, not pairs: one face excluded from three persons is logged as 1.
  s.logger.Info("face cluster exclusion insertions took", "duration", watch.Text(), "count",
                exclusions.size());
  return base::Ok();
}

base::Result<> StoreLabelRelations(const base::Context& ctx, const SyncServices& s,
                                   const SearchLabelMediaRelations& relations) {
  const Stopwatch watch;
  // Inserts go first, and an error there returns before any delete is tried.
  if (!relations.to_insert.empty()) {
    s.logger.Info("inserting search label relations...");
    if (auto done = s.repo->InsertSearchLabelMediaBulk(ctx, relations.to_insert); !done) {
      return base::Errorf("error inserting search label relations: %w", done.error());
    }
  }
  if (relations.to_delete.empty()) return base::Ok();
  if (auto done = s.repo->DeleteSearchLabelMediaBulk(ctx, relations.to_delete); !done) {
    return base::Errorf("error deleting search label relations: %w", done.error());
  }
  s.logger.Info("search label media insertions took", "duration", watch.Text(), "inserted",
                relations.to_insert.size(), "removed", relations.to_delete.size());
  return base::Ok();
}

base::Result<> RemoteSyncService::StoreSearchLabelMediaRelations(
    const base::Context& ctx, const SearchLabelMediaRelations& relations) {
  return StoreLabelRelations(ctx, services_, relations);
}

base::Result<> RemoteSyncService::StoreFaceEmbeddings(const base::Context& ctx,
                                                      std::span<const db::FaceEmbedding> faces) {
  return StoreNewFaces(ctx, services_, faces);
}

base::Result<> RemoteSyncService::UpdateFaceEmbeddings(const base::Context& ctx,
                                                       std::span<const db::PulledFace> faces) {
  return StoreChangedFaces(ctx, services_, faces);
}

}  // namespace brendolax::sync
