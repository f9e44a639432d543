/*
 * Brings the service's stream of search labels and persons into the local database, one page at a
 * time. Run reads the label key and the stored cursor, then asks for pages until the service
 * reports no more; ApplyPage opens each record, hands it to ApplyLabel or ApplyPerson, and does
 * the bulk inserts. The cursor is stored only after its page is applied, so a pull that breaks off
 * resumes at the page that failed. Merges and set-aside person records gather in members while a
 * page is read and are worked off at its end.
 */
#include "core/sync/label_pull.h"

#include <chrono>
#include <utility>

#include "core/base/format.h"
#include "core/db/repo/setting_keys.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::sync {

base::Result<PullCounts> RemoteSyncService::SyncRemoteSearchLabels(const base::Context& ctx,
                                                                   const CountProgress& progress) {
  return LabelPull(services_).Run(ctx, progress);
}

base::Result<PullCounts> LabelPull::Run(const base::Context& ctx, const CountProgress& progress) {
  db::Repo& repo = *s_.repo;
  label_key_ = repo.GetLabelKey(ctx);
  if (label_key_.empty()) {
    return base::Error("could not sync search labels: the account has no label key");
  }
  std::optional<std::string> cursor = repo.GetSetting(ctx, kRemoteSearchLabelCursor);
  // A stored empty cursor (a reset) reads the stream again with the look-ups of a later
  // pull; only a pull that never stored one is initial.
  initial_ = !cursor.has_value();
  persons_ = repo.IsFeatureEnabled(ctx, db::setting::kFaceSyncFlag);

  PullCounts counts;
  for (bool more = true; more;) {
    const auto start = std::chrono::steady_clock::now();
    const api::PageRequest request{cursor.value_or(""), kLabelPageSize};
    auto page = source_ ? source_(ctx, request) : s_.client->SyncSearchLabels(ctx, request);
    if (!page) return base::Errorf("could not sync search labels: %w", page.error());
    s_.logger.Debug("retrieved search labels", "count", page->result.size(), "duration",
                    std::chrono::steady_clock::now() - start);
    if (auto applied = ApplyPage(ctx, page->result, counts); !applied) {
      return base::Errorf("could not process remote search labels: %w", applied.error());
    }
    // Counts what the page held, unreadable and skipped records included. Three records in pages
    // of two report 2, then 3.
    counts.records += static_cast<int64_t>(page->result.size());
    if (progress) progress(counts.records);
    // Must come after ApplyPage: stored earlier, a failure in the page would lose its records,
    // since the next pull would start behind them. If the second page fails, the next pull asks
    // for that page again.
    if (auto stored = repo.SetSetting(ctx, kRemoteSearchLabelCursor, page->next_cursor); !stored) {
      return base::Errorf("could not set search label cursor: %w", stored.error());
    }
    cursor = page->next_cursor;
    more = page->has_next;
  }
  return counts;
}

// A failing label ends the page with an error, while a failing person is only logged and the rest
// goes on. The order at the end matters: new persons first, then merges, then the person records
// set aside.
base::Result<> LabelPull::ApplyPage(const base::Context& ctx,
                                    const std::vector<api::SearchLabel>& records,
                                    PullCounts& counts) {
  std::vector<db::InsertRemoteSearchLabelParams> labels;
  std::vector<db::Cluster> persons;
  for (const api::SearchLabel& raw : records) {
    const std::string remote_id = raw.default_fields.id.String();
    auto record = DecryptSearchLabelFromApi(raw, label_key_);
    if (!record) {
      s_.logger.Error("could not decrypt search label", "remote id", remote_id, "err",
                      record.error());
      ++counts.unreadable;
      continue;
    }
    if (const auto* label = std::get_if<search::SearchLabel>(&record->content)) {
      auto insert = BX_TRY(ApplyLabel(ctx, *record, *label));
      if (insert) labels.push_back(*std::move(insert));
      continue;
    }
    if (!persons_) continue;
    const Person& person = std::get<Person>(record->content);
    auto created = ApplyPerson(ctx, remote_id, record->default_fields.status, person,
                               record->default_fields.updated_at);
    if (!created) {
      s_.logger.Error("could not process remote person", "remote id", remote_id, "err",
                      created.error().Message());
    } else if (*created) {
      persons.push_back(**std::move(created));
    }
  }
  if (auto inserted = s_.repo->InsertSearchLabelsBulk(ctx, labels); !inserted) {
    return base::Errorf("could not insert remote search labels: %w", inserted.error());
  }
  if (!persons.empty()) {
    if (auto inserted = s_.repo->InsertClustersBulk(ctx, persons); !inserted) {
      return base::Errorf("could not insert remote persons: %w", inserted.error());
    }
  }
  // Taken out of the member so the next page starts with an empty list. The survivor of a merge
  // may be a person inserted just above, so this cannot run sooner.
  std::vector<PulledMerge> merges = std::exchange(merges_, {});
  for (const PulledMerge& merge : merges) {
    if (auto merged = ApplyMerge(ctx, merge); !merged) {
      s_.logger.Error("could not process remote person", "id", merge.source, "err",
                      merged.error().Message());
    }
  }
  for (const PulledPerson& p : std::exchange(passed_over_, {})) {
    if (auto taken = ApplyPerson(ctx, p.remote_id, p.status, p.person, p.updated_at); !taken) {
      s_.logger.Error("could not process remote person", "remote id", p.remote_id, "err",
                      taken.error().Message());
    }
  }
  // One more try is all a record gets: what was set aside again is dropped and does not reach the
  // next page.
  passed_over_.clear();
  return base::Ok();
}

base::Result<std::optional<db::InsertRemoteSearchLabelParams>> LabelPull::ApplyLabel(
    const base::Context& ctx, const RemoteSearchLabel& record, const search::SearchLabel& label) {
  db::Repo& repo = *s_.repo;
  const std::string remote_id = record.default_fields.id.String();
  std::optional<db::SearchLabel> local;
  // A first pull skips the look-ups, so every label record that is not deleted goes to the bulk
  // insert, which also joins it to a label of the same text made here.
  if (!initial_) {
    // The service id is tried first, the exact language, type and text second. Only a missing row
    // leads on to the second look-up; other database errors end the pull.
    auto by_id = repo.FindSearchLabelByRemoteId(ctx, remote_id);
    if (by_id) {
      local = *std::move(by_id);
    } else if (!by_id.error().Is(db::ErrNoRows())) {
      return base::Errorf("could not find search label by remote id: %w", by_id.error());
    } else if ((local = repo.FindSearchLabelExactMatch(ctx, label.language_id, label.type,
                                                       label.value))) {
      db::SearchLabel pulled = *local;
      pulled.text = label.value;
      pulled.autocomplete_order = label.auto_complete_order;
      pulled.visible = label.visible;
      // The row keeps its time: which of its change and the record's is the later is
      // settled below.
      if (auto set = repo.SetRemoteSearchLabelInfo(ctx, remote_id, pulled); !set) {
        return base::Errorf("could not set remote search label id: %w", set.error());
      }
    }
  }
  const bool deleted = record.default_fields.status == api::SearchLabelStatus::kDeleted;
  if (local) {
    if (!deleted) {
      // The later of the service's change and one made here wins; the service's text never
      // replaces ours.
      if (auto taken = repo.TakeServiceLabel(ctx, *local, label.auto_complete_order, label.visible,
                                             record.default_fields.updated_at);
          !taken) {
        return base::Errorf("could not take the service's search label: %w", taken.error());
      }
      return std::nullopt;
    }
    // A label some medium still carries stays.
    auto used = repo.SearchLabelHasMedia(ctx, local->id);
    if (!used) return base::Errorf("could not check if search label has media: %w", used.error());
    if (!*used) {
      if (auto gone = repo.DeleteSearchLabel(ctx, local->id); !gone) {
        return base::Errorf("could not delete search label: %w", gone.error());
      }
    }
    return std::nullopt;
  }
  if (deleted) {
    s_.logger.Debug("skipping deleted search label", "remote id", remote_id);
    return std::nullopt;
  }
  // The record's time goes along so the later change can win when a label made here has the same
  // text: a record an hour later brings its order 5, one of the same time leaves the label's order
  // 1.
  return db::InsertRemoteSearchLabelParams{.language = label.language_id,
                                           .label_type = label.type,
                                           .text = label.value,
                                           .autocomplete_order = label.auto_complete_order,
                                           .remote_id = remote_id,
                                           .visible = label.visible,
                                           .updated_at = record.default_fields.updated_at};
}

}  // namespace brendolax::sync
