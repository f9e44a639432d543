// A person record of the label stream applied to the local persons: new ones created,
// merges and removals of other devices followed (the service never brings a deleted
// person back, so they stand whatever changed here), names, hidden flags and pictures
// taken over unless this device changed the person after the record was made. A person
// merged here that another device changed later stands again: the later change wins.
// Merges wait for the page's new persons, which may be their survivors.
#include "core/base/format.h"
#include "core/sync/label_pull.h"

namespace brendolax::sync {

base::Result<std::optional<db::Cluster>> LabelPull::ApplyPerson(const base::Context& ctx,
                                                                const std::string& remote_id,
                                                                api::SearchLabelStatus status,
                                                                const Person& person,
                                                                const base::Time& updated_at) {
  db::Repo& repo = *s_.repo;
  auto found = repo.FindClusterByRemoteId(ctx, remote_id);
  if (!found) return base::Errorf("could not query person by remote id: %w", found.error());
  if (!*found) {
    // Every status but 0 is a deleted or merged person: nothing to create.
    if (status != api::SearchLabelStatus::kActive) return std::nullopt;
    return db::Cluster{.name = person.name,
                       .thumbnail_id = person.thumbnail_id,
                       .hidden = person.hidden,
                       .remote_id = remote_id,
                       .updated_at = updated_at};
  }
  const db::Cluster& local = **found;
  // The service never brings back a person it deleted: its merges and deletions stand,
  // whatever changed here since.
  if (status != api::SearchLabelStatus::kActive) {
    if (person.merged_with) {
      // After the page's new persons are stored: the survivor may be one of them.
      merges_.push_back({local.id, person.merged_with->String()});
    } else if (auto removed = repo.RemoveCluster(ctx, local.id); !removed) {
      return base::Errorf("could not remove person %s: %w", local.name, removed.error());
    }
    return std::nullopt;
  }
  if (local.updated_at && updated_at < *local.updated_at) {
    s_.logger.Debug("remote change on person older than last local change, skipping", "remote id",
                    remote_id, "name", person.name, "updated at", updated_at.FormatRFC3339(),
                    "local updated at", local.updated_at->FormatRFC3339());
    return std::nullopt;
  }

  if (local.state != 0) {
    // Merged or deleted here, and changed later on another device: the later change wins.
    if (auto revived = repo.ReviveCluster(ctx, local.id, person.name, person.hidden, updated_at);
        !revived) {
      return base::Errorf("could not bring back person %s: %w", person.name, revived.error());
    }
    return std::nullopt;
  }

  if (person.name != local.name) {
    if (auto renamed = repo.RenameCluster(ctx, person.name, local.id, false); !renamed) {
      return base::Errorf("could not rename person from %s to %s: %w", local.name, person.name,
                          renamed.error());
    }
  }
  if (person.hidden != local.hidden) {
    if (auto hidden = repo.SetHideCluster(ctx, local.id, person.hidden, false); !hidden) {
      return base::Errorf("could not set person hidden state: %w", hidden.error());
    }
  }
  // A stored 0 is no picture, as the record's absent one is: comparing them as different
  // would set 0 again, and move the person's update time, at every pull of the record.
  if (person.thumbnail_id.value_or(0) != local.thumbnail_id.value_or(0)) {
    if (auto set =
            repo.SetFaceClusterThumbnail(ctx, person.thumbnail_id.value_or(0), local.id, false);
        !set) {
      return base::Errorf("could not set person thumbnail: %w", set.error());
    }
  }
  return std::nullopt;
}

base::Result<> LabelPull::ApplyMerge(const base::Context& ctx, const PulledMerge& merge) {
  db::Repo& repo = *s_.repo;
  auto survivor = repo.FindClusterByRemoteId(ctx, merge.into);
  if (!survivor) {
    return base::Errorf("could not query merged person by remote id: %w", survivor.error());
  }
  if (!*survivor) {
    s_.logger.Warn("could not find merged person locally", "remote id", merge.into);
    return base::Ok();
  }
  if (auto merged = repo.MergeClustersRemote(ctx, (*survivor)->id, merge.source); !merged) {
    return base::Errorf("could not merge person clusters: %w", merged.error());
  }
  return base::Ok();
}

}  // namespace brendolax::sync
