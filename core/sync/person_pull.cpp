// A person record of the label stream applied to the local persons: new ones created,
// merges and removals of other devices followed (the service never brings a deleted
// person back, so they stand whatever changed here), names, hidden flags and pictures
// taken over unless this device changed the person after the record was made. A person
// merged here that another device changed later stands again: the later change wins.
// Merges wait for the page's new persons, which may be their survivors; a person merged
// away stays known as the one it went into. A merge here that a merge of the service
// crosses gives way, and the person takes the page's record of it after all.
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
    // Every status but 0 is a deleted or merged person: nothing to create. Records that
    // name a person merged before this device met it follow the merge.
    if (status != api::SearchLabelStatus::kActive) {
      if (!person.merged_with) return std::nullopt;
      if (auto kept = repo.RememberServiceMerge(ctx, remote_id, person.merged_with->String());
          !kept) {
        return base::Errorf("could not keep the merge of person %s: %w", remote_id, kept.error());
      }
      return std::nullopt;
    }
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
  // A merge here is a change of the person of its own. Of two changes at the same time,
  // the one made here stands.
  const std::optional<base::Time>& changed =
      local.state == db::kClusterMergedHere && local.merged_at ? local.merged_at : local.updated_at;
  if (changed && updated_at <= *changed) {
    s_.logger.Debug("remote change on person older than last local change, skipping", "remote id",
                    remote_id, "name", person.name, "updated at", updated_at.FormatRFC3339(),
                    "local updated at", changed->FormatRFC3339());
    if (local.state == db::kClusterMergedHere)
      passed_over_.push_back({remote_id, status, person, updated_at});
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

  // The service's time with its values: a change of the service made between this one
  // and the pull is not taken for older than it. A person the user changed meanwhile
  // keeps the change.
  const db::Cluster pulled{.name = person.name,
                           .thumbnail_id = person.thumbnail_id,
                           .hidden = person.hidden,
                           .updated_at = updated_at};
  if (auto taken = repo.TakeServicePerson(ctx, local, pulled); !taken) {
    return base::Errorf("could not take the service's person %s: %w", person.name, taken.error());
  }
  return std::nullopt;
}

base::Result<> LabelPull::ApplyMerge(const base::Context& ctx, const PulledMerge& merge) {
  db::Repo& repo = *s_.repo;
  auto survivor = repo.FindClusterOrSurvivorByRemoteId(ctx, merge.into);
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
