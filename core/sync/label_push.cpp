/*
 * Sends search labels and persons made, changed or deleted here to the service as encrypted
 * records, and writes pending labels and face embeddings into the metadata of local media. Run
 * creates first and updates second: creation stores the ids the service gives, and an update can
 * only go out once the ids it names are known. Both steps build a list of entries beside lists of
 * local rows, send it in batches and match the accepted entries to rows by position, so these
 * lists must stay in step. The media methods run apart from that and make no request here.
 */
#include "core/sync/label_push.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/api/batched_request.h"
#include "core/base/format.h"
#include "core/db/repo/repo_remote_media.h"
#include "core/db/repo/setting_keys.h"
#include "core/sync/remote_sync_service.h"
#include "core/sync/search_label_record.h"

namespace brendolax::sync {

namespace {

search::SearchLabel LabelValue(const db::SearchLabel &row) {
  return search::SearchLabel{row.label_type, row.text, row.language, row.autocomplete_order,
                             row.visible};
}

// The stored service id of a row; nothing, after logging, when it does not read.
std::optional<api::ID> ServiceId(const SyncServices &s, const std::optional<std::string> &text,
                                 int64_t local_id) {
  auto id = api::ID::FromString(text.value_or(""));
  if (!id) {
    s.logger.Error("couldn't read the remote id of a search label or person", "id", local_id, "err",
                   id.error());
    return std::nullopt;
  }
  return *id;
}

// The rows an update batch settles once the service accepted it, by entry position.
struct PendingUpdates {
  enum class Kind { kDeleteLabel, kCleanLabel, kDeletePerson, kCleanPerson };
  struct Change {
    Kind kind;
    size_t row;  // into `labels` or `persons`
  };
  std::vector<api::UpdateSearchLabelRequestEntry> entries;
  // Two changed labels and one changed person give rows 0, 1 and 0, the last one into `persons`.
  // Entries and changes grow together, so a batch's offset fits both.
  std::vector<Change> changes;  // one per entry
  std::vector<db::SearchLabel> labels;
  std::vector<db::Cluster> persons;

  void AddLabel(api::UpdateSearchLabelRequestEntry entry, db::SearchLabel label) {
    // Built before `entry` and `label` are moved: it reads mark_deleted, and the size of `labels`
    // is the index the new row is about to get.
    changes.push_back({entry.mark_deleted ? Kind::kDeleteLabel : Kind::kCleanLabel, labels.size()});
    entries.push_back(std::move(entry));
    labels.push_back(std::move(label));
  }
  void AddPerson(api::UpdateSearchLabelRequestEntry entry, db::Cluster person) {
    changes.push_back(
        {entry.mark_deleted ? Kind::kDeletePerson : Kind::kCleanPerson, persons.size()});
    entries.push_back(std::move(entry));
    persons.push_back(std::move(person));
  }

  // The bookkeeping of the batch at `offset`, a transaction for each kind of change.
  base::Result<> Settle(const base::Context &ctx, db::Repo &repo, size_t offset) const {
    std::vector<int64_t> deleted_labels, deleted_persons;
    std::vector<db::SearchLabel> clean_labels;
    std::vector<db::Cluster> clean_persons;
    // The last batch can be short: with a batch size of 100 and 250 changes, offset 200 ends at
    // 250.
    const size_t end = std::min(offset + kLabelPushBatchSize, changes.size());
    for (size_t i = offset; i < end; ++i) {
      const Change &c = changes[i];
      switch (c.kind) {
        case Kind::kDeleteLabel:
          deleted_labels.push_back(labels[c.row].id);
          break;
        case Kind::kCleanLabel:
          clean_labels.push_back(labels[c.row]);
          break;
        case Kind::kDeletePerson:
          deleted_persons.push_back(persons[c.row].id);
          break;
        case Kind::kCleanPerson:
          clean_persons.push_back(persons[c.row]);
          break;
      }
    }
    // The first failing group ends the settling; groups done before it stay done, and the later
    // ones are not touched.
    if (!deleted_labels.empty()) {
      if (auto r = repo.DeleteSearchLabels(ctx, deleted_labels); !r) {
        return base::Errorf("could not delete search labels: %w", r.error());
      }
    }
    if (!clean_labels.empty()) {
      if (auto r = repo.SetSearchLabelsClean(ctx, clean_labels); !r) {
        return base::Errorf("could not mark search labels as synced: %w", r.error());
      }
    }
    if (!deleted_persons.empty()) {
      if (auto r = repo.RemoveClusters(ctx, deleted_persons); !r) {
        return base::Errorf("could not delete persons: %w", r.error());
      }
    }
    if (!clean_persons.empty()) {
      if (auto r = repo.MarkClustersClean(ctx, clean_persons); !r) {
        return base::Errorf("could not mark persons as synced: %w", r.error());
      }
    }
    return base::Ok();
  }
};

}  // namespace

base::Result<> RemoteSyncService::SyncLocalSearchLabels(const base::Context &ctx) {
  return LabelPush(services_).Run(ctx);
}

base::Result<> RemoteSyncService::AddLocallyChangedSearchLabelsToMedia(const base::Context &ctx) {
  return LabelPush(services_).AddLabelsToMedia(ctx);
}

base::Result<> RemoteSyncService::AddFaceEmbeddingsToMedia(const base::Context &ctx) {
  return LabelPush(services_).AddFacesToMedia(ctx);
}

base::Result<> LabelPush::Run(const base::Context &ctx) {
  label_key_ = s_.repo->GetLabelKey(ctx);
  persons_ = s_.repo->IsFeatureEnabled(ctx, db::setting::kFaceSyncFlag);
  // The merge updates in SyncModified read ids that this step stores, so a survivor made since the
  // last push can be named in the same run. A failed creation ends the run before any update goes
  // out.
  if (auto r = UploadNew(ctx); !r) {
    return base::Errorf("could not upload new local search labels: %w", r.error());
  }
  if (auto r = SyncModified(ctx); !r) {
    return base::Errorf("could not sync locally modified search labels: %w", r.error());
  }
  return base::Ok();
}

// Labels come first in `entries` and persons after them; the answer is later split at
// labels.size(). Rows that never reached the service and are no longer wanted are removed locally
// without a request.
base::Result<> LabelPush::UploadNew(const base::Context &ctx) {
  db::Repo &repo = *s_.repo;
  auto found = repo.GetNewLocalSearchLabels(ctx);
  if (!found) return base::Errorf("could not find new local search labels: %w", found.error());
  std::vector<api::CreateSearchLabelRequestEntry> entries;
  std::vector<db::SearchLabel> labels;  // in entry order
  std::vector<int64_t> never_sent;
  for (db::SearchLabel &label : *found) {
    // Deleted before it reached the service: the label pull that runs before every push
    // would have given it the id of a creation that went through, so nothing is there.
    if (label.state == 1) {
      never_sent.push_back(label.id);
      continue;
    }
    auto sealed = Sealed(label);
    // The label is left out of both lists together, which keeps entry and row positions equal.
    if (!sealed) continue;
    entries.push_back({*std::move(sealed)});
    labels.push_back(std::move(label));
  }
  if (auto removed = repo.DeleteSearchLabels(ctx, never_sent); !removed) {
    return base::Errorf("could not remove search labels deleted before they went: %w",
                        removed.error());
  }
  std::vector<int64_t> persons;  // after the labels, in entry order
  if (persons_) {
    auto clusters = repo.GetNewClusters(ctx);
    if (!clusters) return base::Errorf("error querying new local persons: %w", clusters.error());
    for (const db::Cluster &c : *clusters) {
      // Such a person has no record on the service, so no merge has to be reported and the local
      // row can go. If the removal fails, that is logged and the person is still not sent.
      if (c.merged_with) {
        s_.logger.Info("removing merged, unsynced person", "id", c.id, "name", c.name,
                       "merged with", *c.merged_with);
        if (auto removed = repo.RemoveCluster(ctx, c.id); !removed) {
          s_.logger.Error("could not remove merged person", "id", c.id, "name", c.name, "err",
                          removed.error());
        }
        continue;
      }
      auto sealed =
          EncryptPersonToApi(Person{c.name, std::nullopt, c.hidden, c.thumbnail_id}, label_key_);
      // Unlike a label that cannot be sealed, a person that cannot be sealed ends the push, before
      // anything of this list is sent.
      if (!sealed) return base::Errorf("could not encrypt person label: %w", sealed.error());
      entries.push_back({*std::move(sealed)});
      persons.push_back(c.id);
    }
  }

  return api::BatchedRequest<api::CreateSearchLabelRequestEntry>(
      ctx, entries,
      [&](const base::Context &c, const std::vector<api::CreateSearchLabelRequestEntry> &batch) {
        return s_.client->CreateSearchLabels(c, batch);
      },
      [&](const base::Context &c, const api::CreateSearchLabelResponse &created,
          size_t offset) -> base::Result<> {
        // Records matched by position only mean something one for one.
        const size_t batch = std::min(kLabelPushBatchSize, entries.size() - offset);
        // With 250 entries and batches of 100, the answer at offset 200 must hold exactly 50
        // records; any other number fails before an id is stored for this batch.
        if (created.size() != batch) {
          return base::Errorf("the service created %d search labels for a batch of %d",
                              created.size(), batch);
        }
        for (size_t i = 0; i < batch; ++i) {
          const size_t p = offset + i;
          const std::string remote_id = created[i].default_fields.id.String();
          // With three labels and two persons, position 2 is labels[2] and position 3 is
          // persons[0].
          if (p < labels.size()) {
            if (auto r = repo.SetRemoteSearchLabelInfo(c, remote_id, labels[p],
                                                       created[i].default_fields.updated_at);
                !r) {
              return base::Errorf("could not set remote search label id: %w", r.error());
            }
          } else if (auto r = repo.SetRemoteClusterInfo(c, remote_id, persons[p - labels.size()]);
                     !r) {
            return base::Errorf("could not set remote person id: %w", r.error());
          }
        }
        return base::Ok();
      },
      kLabelPushBatchSize);
}

// Collects the changes of labels and persons before sending any. A row that cannot go yet is
// skipped with a log and never reaches Settle, so nothing here marks it clean.
base::Result<> LabelPush::SyncModified(const base::Context &ctx) {
  db::Repo &repo = *s_.repo;
  PendingUpdates updates;
  auto labels = repo.GetLocallyModifiedSearchLabels(ctx);
  if (!labels) return base::Errorf("couldn't find local search label changes: %w", labels.error());
  for (db::SearchLabel &label : *labels) {
    const std::optional<api::ID> id = ServiceId(s_, label.remote_id, label.id);
    if (!id) continue;
    // The label's own visibility, as its creation sealed it: another device that reads the change
    // must not hide a label its media list.
    auto sealed = Sealed(label);
    if (!sealed) continue;
    // A deleted label is sent with its sealed content too; state 1 sets mark_deleted, which makes
    // Settle remove the row instead of marking it clean.
    updates.AddLabel({*id, *std::move(sealed), label.state == 1}, std::move(label));
  }
  if (persons_) {
    auto clusters = repo.GetLocallyUpdatedClusters(ctx);
    if (!clusters) return base::Errorf("could not query dirty persons: %w", clusters.error());
    for (db::Cluster &c : *clusters) {
      const std::optional<api::ID> id = ServiceId(s_, c.remote_id, c.id);
      if (!id) continue;
      // State 0 is a living person with changed data. States 1 and 2 both go out as deletions, and
      // `merged_with` decides whether the record names a survivor.
      if (c.state == 0) {
        auto sealed =
            EncryptPersonToApi(Person{c.name, std::nullopt, c.hidden, c.thumbnail_id}, label_key_);
        if (!sealed) return base::Errorf("could not encrypt person label: %w", sealed.error());
        updates.AddPerson({*id, *std::move(sealed), false}, std::move(c));
      } else if ((c.state == 1 || c.state == 2) && c.merged_with) {
        auto survivor = repo.FindClusterById(ctx, *c.merged_with);
        if (!survivor)
          return base::Errorf("could not query merged person by id: %w", survivor.error());
        // The outer result tells of a failed query, the inner optional of a missing row; only the
        // first ends the push.
        if (!*survivor) {
          s_.logger.Error("could not find merged person locally", "id", *c.merged_with);
          continue;
        }
        // Without the survivor's id the record could not say whom this person was merged into. The
        // row is not added to the batch and so stays unsettled until a later push.
        if (!(*survivor)->remote_id) {
          s_.logger.Info("merged person waits for its survivor to reach the service", "id", c.id,
                         "merged with", *c.merged_with);
          continue;
        }
        const std::optional<api::ID> survivor_id =
            ServiceId(s_, (*survivor)->remote_id, (*survivor)->id);
        if (!survivor_id) continue;
        // The entry goes out under the merged person's own id but carries the survivor's name,
        // hidden flag and id. If service id 70 was merged into 80, the entry updates 70, points to
        // 80 and is marked deleted.
        auto sealed = EncryptPersonToApi(
            Person{(*survivor)->name, survivor_id, (*survivor)->hidden, std::nullopt}, label_key_);
        if (!sealed)
          return base::Errorf("could not encrypt merged person label: %w", sealed.error());
        updates.AddPerson({*id, *std::move(sealed), true}, std::move(c));
      } else if (c.state == 1 || c.state == 2) {
        auto sealed =
            EncryptPersonToApi(Person{c.name, std::nullopt, c.hidden, std::nullopt}, label_key_);
        if (!sealed) {
          return base::Errorf("could not encrypt deleted person label: %w", sealed.error());
        }
        updates.AddPerson({*id, *std::move(sealed), true}, std::move(c));
      } else {
        s_.logger.Warn("unknown state for person", "id", c.id, "state", c.state);
      }
    }
  }
  // Also the case when every changed row was skipped above; no request is made then.
  if (updates.entries.empty()) return base::Ok();

  // Settle runs with the offset of an accepted batch, so a local row is deleted or marked clean
  // only after the service took its change.
  return api::BatchedRequestNoResp<api::UpdateSearchLabelRequestEntry>(
      ctx, updates.entries,
      [&](const base::Context &c, const std::vector<api::UpdateSearchLabelRequestEntry> &batch) {
        return s_.client->UpdateSearchLabels(c, batch);
      },
      [&](const base::Context &c, size_t offset) { return updates.Settle(c, repo, offset); },
      kLabelPushBatchSize);
}

// Failure is an empty result, not an error, so the callers drop this one label and the push goes
// on with the others.
std::optional<crypto::Bytes> LabelPush::Sealed(const db::SearchLabel &label) const {
  auto sealed = EncryptSearchLabelToApi(LabelValue(label), label_key_);
  if (sealed) return *std::move(sealed);
  s_.logger.Error("could not encrypt search label, it stays on this device", "id", label.id, "err",
                  sealed.error());
  return std::nullopt;
}

// Goes through the media whose labels changed and stops at the first write that fails; media
// written before it are not rolled back here.
base::Result<> LabelPush::AddLabelsToMedia(const base::Context &ctx) {
  auto media = s_.repo->GetPendingSearchTagMedia(ctx);
  if (!media) {
    return base::Errorf("could not get media with changed search labels: %w", media.error());
  }
  for (const auto &medium : *media) {
    // There is no metadata to put the labels into, so the medium is passed over rather than
    // failing the run.
    if (medium.meta_data.empty()) {
      s_.logger.Debug(
          "addLocallyChangedSearchLabelsToMedia no media metadata "
          "found for media",
          "media id", medium.id);
      continue;
    }
    if (auto r = s_.repo->SetSearchLabelsMetadata(ctx, medium.id); !r) {
      return base::Errorf("could not set search labels: %w", r.error());
    }
  }
  return base::Ok();
}

base::Result<> LabelPush::AddFacesToMedia(const base::Context &ctx) {
  db::Repo &repo = *s_.repo;
  auto media = repo.GetPendingFaceEmbeddingMedia(ctx);
  if (!media) {
    return base::Errorf("could not get media with changed face embeddings: %w", media.error());
  }
  if (media->empty()) {
    s_.logger.Debug("no media with pending face embeddings found");
    return base::Ok();
  }
  auto clusters = repo.GetAllClusters(ctx);
  if (!clusters) return base::Errorf("could not get all clusters: %w", clusters.error());
  // Built once for all media. An id that does not read is left out without a log, so that person
  // is treated like one without an id.
  std::map<int64_t, api::ID> service_ids;
  for (const db::Cluster &c : *clusters) {
    if (!c.remote_id) continue;
    if (auto id = api::ID::FromString(*c.remote_id)) service_ids.emplace(c.id, *id);
  }
  // A person without a service id yet is written as 0.
  const auto service_id = [&](int64_t local) {
    const auto it = service_ids.find(local);
    return it == service_ids.end() ? api::ID(0) : it->second;
  };

  // The pending faces of a medium as its record carries them; none when it has none.
  const auto pending = [&](int64_t medium) -> base::Result<std::vector<api::FaceEmbedding>> {
    auto rows = repo.GetPendingFaceEmbeddingsForMedia(ctx, medium);
    if (!rows) return base::Errorf("could not get media face embeddings: %w", rows.error());
    std::vector<api::FaceEmbedding> faces;
    for (const db::FaceEmbedding &row : *rows) {
      // Representation is 1 for "1920le" and 0 for anything else; positions and sizes are narrowed
      // to float.
      api::FaceEmbedding face{.embedding = row.embedding,
                              .model = row.model,
                              .representation = row.representation == "1920le" ? 1 : 0,
                              .top_left_x = static_cast<float>(row.min_x),
                              .top_left_y = static_cast<float>(row.min_y),
                              .width = static_cast<float>(row.width),
                              .height = static_cast<float>(row.height),
                              .id = row.id,
                              .is_core_point = row.is_core};
      // A face of no person leaves cluster_id at its default; a face of a person without a service
      // id gets 0.
      if (row.cluster_id) face.cluster_id = service_id(*row.cluster_id);
      auto excluded = repo.GetExcludedFaceClusters(ctx, row.id);
      if (!excluded) {
        return base::Errorf("could not get excluded clusters for face embedding %d: %w", row.id,
                            excluded.error());
      }
      for (int64_t cluster : *excluded) face.excluded_cluster_ids.push_back(service_id(cluster));
      faces.push_back(std::move(face));
    }
    return faces;
  };

  for (const auto &medium : *media) {
    if (medium.meta_data.empty()) {
      s_.logger.Debug("addFaceEmbeddingsToMedia no media metadata found for media", "media id",
                      medium.id);
      continue;
    }
    // A face moved while its medium's faces were read makes the write refuse them all:
    // they are read and written again.
    for (int attempt = 1;; ++attempt) {
      // Reading inside the loop is what makes a retry useful: the list read before the change
      // would only be refused again.
      const std::vector<api::FaceEmbedding> faces = BX_TRY(pending(medium.id));
      if (faces.empty()) {
        s_.logger.Debug("no face embeddings to add to media", "media id", medium.id);
        break;
      }
      auto written = repo.SetFaceEmbeddingMetadata(ctx, medium.id, faces);
      if (written) break;
      // Only ErrChangedSinceRead is tried again; other errors return at once. If the limit were 3,
      // a third refusal would be returned as the error.
      if (!written.error().Is(db::ErrChangedSinceRead()) || attempt == kFaceWriteAttempts) {
        return base::Errorf("could not update media metadata: %w", written.error());
      }
    }
  }
  return base::Ok();
}

}  // namespace brendolax::sync
