// The labels and faces a pulled medium's metadata record carries, gathered for the
// page's bulk writes: service ids mapped to local labels and persons through look-up
// caches, so that each id costs at most one query per pull.
#include "core/base/format.h"
#include "core/db/sql/sql_error.h"
#include "core/search/indexer.h"
#include "core/sync/label_pull.h"
#include "core/sync/media_pull.h"

namespace brendolax::sync {

namespace {

std::string RepresentationName(int64_t representation) {
  switch (representation) {
    case 0:
      return "orig";
    case 1:
      return "1920le";
    default:
      return "";
  }
}

bool SameFace(const db::FaceEmbedding& a, const db::FaceEmbedding& b) {
  return a.embedding == b.embedding && a.model == b.model && a.min_x == b.min_x &&
         a.min_y == b.min_y && a.width == b.width && a.height == b.height &&
         a.representation == b.representation && a.cluster_id == b.cluster_id &&
         a.is_core == b.is_core;
}

}  // namespace

base::Result<> MediaPull::GatherLabels(const base::Context& ctx, const PageItem& p,
                                       const db::Medium& row) {
  const api::MediaMetaData& meta = p.meta;
  if (!HoldsLabels(row)) return base::Ok();
  if (initial_) {
    for (const api::ID& remote : meta.search_labels) {
      auto local = LocalLabel(ctx, remote, row.remote_id.value_or(""));
      if (!local)
        return base::Errorf("could not look up search label by remote id: %w", local.error());
      if (*local > 0) relations_.to_insert.push_back({*local, row.id});
    }
    return base::Ok();
  }
  std::map<int64_t, const db::SearchLabel*> unmatched;
  if (auto existing = stored_labels_.find(row.id); existing != stored_labels_.end()) {
    for (const db::SearchLabel& label : existing->second) unmatched[label.id] = &label;
  }
  for (const api::ID& remote : meta.search_labels) {
    auto local = LocalLabel(ctx, remote, row.remote_id.value_or(""));
    if (!local) return base::Errorf("could not find search label by remote id: %w", local.error());
    if (*local <= 0) continue;
    if (unmatched.erase(*local) == 0) relations_.to_insert.push_back({*local, row.id});
  }
  // The row's own record stands: the record's labels only join it.
  if (p.local_wins) return base::Ok();
  for (const auto& [id, label] : unmatched) {
    // Time labels exist only here; an empty keyword marks the medium as handled.
    if (label->label_type == search::kLabelTypeTime) continue;
    if (label->label_type == search::kLabelTypeKeyword && label->text.empty()) continue;
    relations_.to_delete.push_back({id, row.id});
  }
  return base::Ok();
}

base::Result<> MediaPull::GatherFaces(const base::Context& ctx, const PageItem& p,
                                      const db::Medium& row) {
  if (!HoldsLabels(row)) return base::Ok();
  for (const api::FaceEmbedding& face : p.faces()) {
    std::optional<int64_t> cluster;
    // A person this device does not hold (merged or removed since the record was
    // written) leaves the face where it is here.
    bool unknown_person = false;
    // A face in no person is written with person 0, or none.
    if (face.cluster_id && face.cluster_id->Value() != 0) {
      cluster = BX_TRY(LocalCluster(ctx, *face.cluster_id));
      if (!cluster) {
        unknown_person = true;
        s_.logger.Warn("could not find cluster by remote id", "remoteId",
                       face.cluster_id->String());
      }
    }
    std::vector<int64_t> excluded;
    for (const api::ID& remote : face.excluded_cluster_ids) {
      const std::optional<int64_t> local = BX_TRY(LocalCluster(ctx, remote));
      if (!local) {
        s_.logger.Warn("could not find excluded cluster by remote id", "remoteId", remote.String());
        continue;
      }
      excluded.push_back(*local);
    }
    if (!excluded.empty()) relations_.cluster_exclusions[face.id] = std::move(excluded);

    db::FaceEmbedding stored{.id = face.id,
                             .media_id = row.id,
                             .embedding = face.embedding,
                             .model = face.model,
                             .min_x = face.top_left_x,
                             .min_y = face.top_left_y,
                             .width = face.width,
                             .height = face.height,
                             .representation = RepresentationName(face.representation),
                             .cluster_id = cluster,
                             .is_core = face.is_core_point};
    if (!initial_) {
      if (auto found = stored_faces_.find(face.id); found != stored_faces_.end()) {
        const db::FaceEmbedding& local = found->second;
        const auto marks = face_marks_.find(face.id);
        const db::FaceMarks read = marks != face_marks_.end() ? marks->second : db::FaceMarks{};
        // A face moved here since the row's own record was written stays where it is.
        if (p.own && read.pending) continue;
        if (unknown_person) stored.cluster_id = local.cluster_id;
        // A core point here that the service's record lacks, in the same person: the
        // flag stays and goes back with the next push.
        if (local.is_core && !face.is_core_point && cluster && local.cluster_id == cluster) {
          if (auto marked = s_.repo->MarkFaceEmbeddingDirty(ctx, face.id); !marked) {
            return base::Errorf("could not mark repaired face embedding dirty: %w", marked.error());
          }
          stored.is_core = true;
        }
        // Rewriting a face as it stands would only cost a vector write.
        if (!SameFace(local, stored)) {
          relations_.faces_to_update.push_back({std::move(stored), local, read.medium_changed});
        }
        continue;
      }
    }
    relations_.faces_to_insert.push_back(std::move(stored));
  }
  return base::Ok();
}

base::Result<> MediaPull::LookUpNames(const base::Context& ctx, const std::vector<PageItem>& page) {
  for (const PageItem& p : page) {
    if (p.media.default_fields.status == api::MediaStatus::kDeleted) continue;
    const std::string medium = p.media.default_fields.id.String();
    for (const api::ID& label : p.meta.search_labels) BX_TRY(LocalLabel(ctx, label, medium));
    if (!faces_) continue;
    for (const api::FaceEmbedding& face : p.meta.face_embeddings) {
      if (face.cluster_id && face.cluster_id->Value() != 0) {
        BX_TRY(LocalCluster(ctx, *face.cluster_id));
      }
      for (const api::ID& excluded : face.excluded_cluster_ids) BX_TRY(LocalCluster(ctx, excluded));
    }
  }
  return base::Ok();
}

base::Result<int64_t> MediaPull::LocalLabel(const base::Context& ctx, api::ID remote_id,
                                            std::string_view medium) {
  if (auto hit = label_ids_.find(remote_id.Value()); hit != label_ids_.end()) return hit->second;
  int64_t local = -1;
  auto label = s_.repo->FindSearchLabelByRemoteId(ctx, remote_id.String());
  if (!label && label.error().Is(db::ErrNoRows()) && BX_TRY(PullLabelsOnce(ctx))) {
    label = s_.repo->FindSearchLabelByRemoteId(ctx, remote_id.String());
  }
  if (label) {
    local = label->id;
  } else if (label.error().Is(db::ErrNoRows())) {
    s_.logger.Warn("search label with remote id not found in local db", "remoteId",
                   remote_id.String(), "medium", std::string(medium));
  } else {
    return label.error();
  }
  label_ids_[remote_id.Value()] = local;
  return local;
}

base::Result<std::optional<int64_t>> MediaPull::LocalCluster(const base::Context& ctx,
                                                             api::ID remote_id) {
  if (auto hit = cluster_ids_.find(remote_id.Value()); hit != cluster_ids_.end()) {
    return hit->second;
  }
  // A person merged away stands for the one it went into.
  std::optional<db::Cluster> cluster =
      BX_TRY(s_.repo->FindClusterOrSurvivorByRemoteId(ctx, remote_id.String()));
  if (!cluster && BX_TRY(PullLabelsOnce(ctx))) {
    cluster = BX_TRY(s_.repo->FindClusterOrSurvivorByRemoteId(ctx, remote_id.String()));
  }
  // A person merged here whose merge is not on the service yet keeps what records say of
  // it: a later change of the other device may still undo the merge, and once the service
  // has it the merge takes the person's faces along.
  if (!cluster || (cluster->state != 0 && cluster->state != db::kClusterMergedHere))
    return std::nullopt;
  cluster_ids_[remote_id.Value()] = cluster->id;
  return cluster->id;
}

base::Result<bool> MediaPull::PullLabelsOnce(const base::Context& ctx) {
  if (labels_pulled_) return false;
  labels_pulled_ = true;
  if (auto pulled = LabelPull(s_).Run(ctx, {}); !pulled) {
    return base::Errorf("could not pull the labels and persons media name: %w", pulled.error());
  }
  // Misses found before the pull may be found now, and persons it merged are gone.
  std::erase_if(label_ids_, [](const auto& entry) { return entry.second < 0; });
  cluster_ids_.clear();
  return true;
}

}  // namespace brendolax::sync
