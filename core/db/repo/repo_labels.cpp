// Repo's search labels and their relations to media: what the indexers store, what the
// search reads, and what the label sync sends, takes in and cleans up.
#include "core/db/repo/repo_labels.h"

#include <algorithm>
#include <string>

#include "core/base/format.h"
#include "core/db/queries/search_label_media_queries.h"
#include "core/db/queries/search_label_queries.h"
#include "core/db/sql/like_pattern.h"
#include "core/db/sql/query_descriptor.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

using Ctx = base::Context;
using Labels = base::Result<std::vector<SearchLabel>>;
using MediaList = base::Result<std::vector<Medium>>;

// The sync engine's position in the service's label stream.
constexpr std::string_view kRemoteSearchLabelCursor = "remoteSearchLabelCursor";

// Dirty is a fixed 0 in the statement: a row that comes from the service has nothing to push back.
// The eight parameters follow the column list without dirty, and several share a type, so a
// swapped pair would still compile.
constexpr query::Exec<int64_t, int64_t, std::string, int64_t, int64_t, std::optional<std::string>,
                      bool, std::optional<base::Time>>
    kInsertRemoteSearchLabel{
        "-- name: InsertRemoteSearchLabel :exec\n"
        "INSERT INTO search_label(language, label_type, text, autocomplete_order, dirty, state,"
        " remote_id, visible, updated_at) VALUES (?,?,?,?,0,?,?,?,?)\n"};
// A stored label of the same triple as a pulled one, with what settling them compares.
struct StoredTriple {
  int64_t id = 0;
  // Absent as long as the label has not been matched with one of the service;
  // InsertSearchLabelsBulk changes only rows in that state.
  std::optional<std::string> remote_id;
  // 1 while the row holds a change that the service has not confirmed.
  int64_t dirty = 0;
  int64_t state = 0;
  int64_t autocomplete_order = 0;
  bool visible = false;
  std::optional<base::Time> updated_at;

  // The order has to be that of the SELECT in kStoredTriple. Four of the fields are plain
  // integers, so a wrong order would go unnoticed and mix up their values.
  auto Columns() {
    return std::tie(id, remote_id, dirty, state, autocomplete_order, visible, updated_at);
  }
};
// Read as a list so that a triple not stored yet shows up as an empty result, which the bulk
// insert takes as its cue to add the row.
constexpr query::Many<StoredTriple, int64_t, int64_t, std::string> kStoredTriple{
    "-- name: StoredTriple :many\n"
    "SELECT id, remote_id, dirty, state, autocomplete_order, visible, updated_at FROM"
    " search_label WHERE language = ? AND label_type = ? AND text = ?\n"};
// Serves both outcomes of a conflict: the caller passes either the service's values with dirty 0
// or the values already stored with the dirty mark they still need. Language, type and text are
// left alone, since the row was found by them.
constexpr query::Exec<std::optional<std::string>, int64_t, bool, int64_t, int64_t,
                      std::optional<base::Time>, int64_t>
    kAdoptSearchLabel{
        "-- name: AdoptSearchLabel :exec\n"
        "UPDATE search_label SET remote_id = ?, autocomplete_order = ?, visible = ?, state = ?,"
        " dirty = ?, updated_at = ? WHERE id = ?\n"};
// A relation that exists already is left as it is, including a dirty mark of its own. The
// parameters are label then medium, the reverse of kDeleteSearchLabelMedia.
constexpr query::Exec<int64_t, int64_t> kInsertRemoteSearchLabelMedia{
    "-- name: InsertRemoteSearchLabelMedia :exec\n"
    "INSERT INTO search_label_media (label_id, media_id) VALUES (?, ?)\n"
    "ON CONFLICT DO NOTHING\n"};
// A relation the pulled record lacks goes, unless it holds a change made here that the
// service has not heard of yet.
constexpr query::Exec<int64_t, int64_t> kDeleteSearchLabelMedia{
    "-- name: DeleteSearchLabelMedia :exec\n"
    "DELETE FROM search_label_media WHERE media_id = ? AND label_id = ? AND dirty = 0\n"};

// Clears the dirty mark only while the label still holds what the push sent, so that a
// change made during the push (a rename, a deletion, a new visibility or order) is sent
// by the next one.
constexpr query::Exec<int64_t, int64_t, int64_t, std::string, int64_t, bool, int64_t>
    kSetSearchLabelCleanIfUnchanged{
        "-- name: SetSearchLabelCleanIfUnchanged :exec\n"
        "UPDATE search_label SET dirty = 0 WHERE id = ? AND language = ? AND label_type = ?"
        " AND text = ? AND state = ? AND visible = ? AND autocomplete_order = ?\n"};
// A change that the service's copy of an older one must not beat.
constexpr query::Exec<base::Time, int64_t> kStampIfDirty{
    "-- name: StampSearchLabelIfDirty :exec\n"
    "UPDATE search_label SET updated_at = ? WHERE id = ? AND dirty = 1\n"};

// What the settling of a pulled or pushed label compares.
struct LabelState {
  // The same kind of values as StoredTriple, but for a row whose id is already known, so without
  // id and remote id.
  int64_t dirty = 0;
  int64_t state = 0;
  int64_t autocomplete_order = 0;
  bool visible = false;
  std::optional<base::Time> updated_at;

  // Has to keep the column order of kLabelState below.
  auto Columns() { return std::tie(dirty, state, autocomplete_order, visible, updated_at); }
};
constexpr query::One<LabelState, int64_t> kLabelState{
    "-- name: SearchLabelState :one\n"
    "SELECT dirty, state, autocomplete_order, visible, updated_at FROM search_label"
    " WHERE id = ?\n"};
// Changes the time alone and leaves the dirty mark, so a pending change stays pending.
constexpr query::Exec<std::optional<base::Time>, int64_t> kSetLabelTime{
    "-- name: SetSearchLabelTime :exec\n"
    "UPDATE search_label SET updated_at = ? WHERE id = ?\n"};
// Also sets state and dirty to 0, so the caller must have made sure first that the row holds no
// change worth keeping; TakeServiceLabel does so in the same transaction.
constexpr query::Exec<int64_t, bool, base::Time, int64_t> kTakeServiceLabel{
    "-- name: TakeServiceLabel :exec\n"
    "UPDATE search_label SET autocomplete_order = ?, visible = ?, state = 0, dirty = 0,"
    " updated_at = ? WHERE id = ?\n"};

// Runs `statement` once per id in one transaction; the first failure rolls all back.
template <class Statement>
base::Result<> ForEachId(const Ctx& ctx, const Db& db, const Statement& statement,
                         std::span<const int64_t> ids, const char* failure) {
  // The statement is prepared once and run for each id.
  return Tx(db, [&](const Db& tx) -> base::Result<> {
    const Stmt prepared = BX_TRY(tx.PrepareContext(ctx, statement.text()));
    for (int64_t id : ids) {
      if (auto done = prepared.ExecContext(ctx, id); !done) {
        // `failure` is a format string that has to take the id as %d and then the error as %w, in
        // this order.
        return base::Errorf(failure, id, done.error());
      }
    }
    return base::Ok();
  });
}

// Runs `statement` per relation in one transaction; a relation that fails is logged as
// `failure` and skipped, the others stay.
template <class Run>
base::Result<> EachRelation(const Ctx& ctx, const Db& db, const base::Logger& logger,
                            std::string_view statement,
                            std::span<const LabelMediumRelation> relations, const char* failure,
                            Run run) {
  return Tx(db, [&](const Db& tx) -> base::Result<> {
    // A statement that cannot be prepared fails the whole call, unlike a single relation below.
    const Stmt prepared = BX_TRY(tx.PrepareContext(ctx, statement));
    for (const LabelMediumRelation& r : relations) {
      // The error is not passed on, so the transaction still commits and the caller gets success;
      // which relations are absent can be seen only in the log.
      if (auto done = run(prepared, ctx, r); !done) {
        logger.Error(failure, "labelId", r.label_id, "mediaId", r.media_id, "error",
                     done.error().Message());
      }
    }
    return base::Ok();
  });
}

}  // namespace

RepoLabels::~RepoLabels() = default;

// The lock is held until the method returns, as in the other methods here. They go to q_ directly
// and not through one another, so each call takes the lock once. The time comes from the clock,
// because updated_at later decides between this row and the service's copy.
base::Result<SearchLabel> RepoLabels::InsertSearchLabel(const Ctx& ctx, int64_t language,
                                                        int64_t label_type, std::string_view text,
                                                        int64_t autocomplete_order, bool visible) {
  auto lock = WriteLock();
  return q_.InsertSearchLabel(ctx, {.language = language,
                                    .label_type = label_type,
                                    .text = std::string(text),
                                    .autocomplete_order = autocomplete_order,
                                    .visible = visible,
                                    .updated_at = clock_.Now()});
}

// Settles each pulled label against the row with the same language, type and text. Without such a
// row it is inserted; a row that has a remote id is left alone; otherwise the row takes the remote
// id, and the later of the two changes supplies the other values. An error undoes the whole batch.
base::Result<> RepoLabels::InsertSearchLabelsBulk(
    const Ctx& ctx, std::span<const InsertRemoteSearchLabelParams> labels) {
  // Returns before the lock, so an empty pull does not wait for other work on the database.
  if (labels.empty()) return base::Ok();
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    const Stmt insert = BX_TRY(tx.PrepareContext(ctx, kInsertRemoteSearchLabel.text()));
    for (const InsertRemoteSearchLabelParams& l : labels) {
      // Looked up inside the transaction, so a triple that occurs twice in `labels` finds the row
      // its first occurrence added. If that one brought a remote id, the second is skipped.
      const std::vector<StoredTriple> stored =
          BX_TRY(kStoredTriple(tx, ctx, l.language, l.label_type, l.text));
      if (stored.empty()) {
        // The arguments follow the parameter order of kInsertRemoteSearchLabel, where state and
        // remote id come after the autocomplete order.
        BX_TRY(insert.ExecContext(ctx, l.language, l.label_type, l.text, l.autocomplete_order,
                                  l.state, l.remote_id, l.visible, l.updated_at));
        continue;
      }
      const StoredTriple& here = stored.front();
      // The row is linked already, so neither its remote id nor its values are replaced here, even
      // if the pulled label carries others.
      if (here.remote_id) continue;
      // Compared here, not in SQL: stored times carry their own zones. Of two changes at
      // the same time, the one made here stands.
      const bool later_here = here.dirty == 1 && here.updated_at.value_or(base::Time()) >=
                                                     l.updated_at.value_or(base::Time());
      // An absent time counts as the zero time. A dirty row changed at 10:05 stands against a
      // pulled 10:05 but gives way to 10:06; a row that is not dirty gives way whatever its time.
      if (!later_here) {
        BX_TRY(kAdoptSearchLabel(tx, ctx, l.remote_id, l.autocomplete_order, l.visible, l.state, 0,
                                 l.updated_at, here.id));
        continue;
      }
      // The change made here goes with the next push, unless the service holds it already.
      const bool differs = here.state != l.state ||
                           here.autocomplete_order != l.autocomplete_order ||
                           here.visible != l.visible;
      // Only the remote id is taken from the service. If the row is invisible here and visible
      // there, it stays dirty for the push; if state, order and visibility agree, there is nothing
      // to send and the mark is cleared.
      BX_TRY(kAdoptSearchLabel(tx, ctx, l.remote_id, here.autocomplete_order, here.visible,
                               here.state, differs ? 1 : 0, here.updated_at, here.id));
    }
    return base::Ok();
  });
}

// Stores the time of this call and not label.updated_at, so a caller cannot carry an old time into
// the comparison with the service.
base::Result<> RepoLabels::UpdateSearchLabel(const Ctx& ctx, const SearchLabel& label) {
  auto lock = WriteLock();
  return q_.UpdateSearchLabel(ctx, {.language = label.language,
                                    .label_type = label.label_type,
                                    .text = label.text,
                                    .autocomplete_order = label.autocomplete_order,
                                    .visible = label.visible,
                                    .id = label.id,
                                    .updated_at = clock_.Now()});
}

// Records the service's id for a label after it was sent. `known` is the label as the caller knew
// it, which the row may have moved on from since; `service_time` may be absent. The id and the
// time are written together or not at all.
base::Result<> RepoLabels::SetRemoteSearchLabelInfo(const Ctx& ctx, std::string_view remote_id,
                                                    const SearchLabel& known,
                                                    const std::optional<base::Time>& service_time) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    const int64_t rows =
        BX_TRY(tx.SetRemoteSearchLabelInfo(ctx, {.remote_id = std::string(remote_id),
                                                 .text = known.text,
                                                 .autocomplete_order = known.autocomplete_order,
                                                 .visible = known.visible,
                                                 .id = known.id}));
    // No row means that the label is gone. The error leaves the transaction, so nothing of the
    // update remains.
    if (rows != 1) {
      return base::Errorf("expected 1 row got %d when updating remote search label info", rows);
    }
    // Without a time from the service the id alone is recorded and the call succeeds.
    if (!service_time) return base::Ok();
    // Compared here, not in SQL: stored times carry their own zones.
    const LabelState row = BX_TRY(kLabelState(tx, ctx, known.id));
    // The row was read after the update above, so dirty is what that update left. A pending change
    // of 10:05 keeps its time against a service time of 10:03 and moves up to 10:07 if that is the
    // service's. A row without one takes the service's time even when it is earlier.
    const base::Time kept = row.dirty == 1
                                ? std::max(row.updated_at.value_or(base::Time()), *service_time)
                                : *service_time;
    return kSetLabelTime(tx, ctx, kept, known.id);
  });
}

// The mark carries the time of the deletion, so that it can be weighed against the service's copy
// like any other change.
base::Result<> RepoLabels::MarkSearchLabelForDeletion(const Ctx& ctx, int64_t id) {
  auto lock = WriteLock();
  return q_.MarkSearchLabelForDeletion(ctx, {.updated_at = clock_.Now(), .id = id});
}

// Takes the labels as they were sent, not as they are now: the difference between the two is what
// shows a change made during the push.
base::Result<> RepoLabels::SetSearchLabelsClean(const Ctx& ctx,
                                                std::span<const SearchLabel> pushed) {
  auto lock = WriteLock();
  // One time for the whole batch, taken before the loop, so the labels stamped in this call agree.
  const base::Time now = clock_.Now();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (const SearchLabel& l : pushed) {
      // The order of the two statements matters. The first clears the mark of an unchanged label,
      // and the second then stamps only what is still dirty. If "Beach" was pushed and renamed
      // "Shore" meanwhile, the first matches nothing and the second gives the rename the present
      // time. The other way round, unchanged labels would be stamped too.
      auto done = kSetSearchLabelCleanIfUnchanged(tx, ctx, l.id, l.language, l.label_type, l.text,
                                                  l.state, l.visible, l.autocomplete_order);
      if (done) done = kStampIfDirty(tx, ctx, now, l.id);
      // Reached with the error of either statement. One failure undoes the batch, so its labels
      // stay dirty and are pushed again.
      if (!done) {
        return base::Errorf("error setting search label %d clean: %w", l.id, done.error());
      }
    }
    return base::Ok();
  });
}

// Overwrites a label with the service's values, but only if it still looks as it did when the
// caller read it. The result is false if the row was left as it was, which is not an error.
base::Result<bool> RepoLabels::TakeServiceLabel(const Ctx& ctx, const SearchLabel& read,
                                                int64_t autocomplete_order, bool visible,
                                                const base::Time& updated_at) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<bool> {
    // Read again under the write lock and in the transaction, so nothing can come between this
    // check and the update.
    const LabelState row = BX_TRY(kLabelState(tx, ctx, read.id));
    const bool changed = row.dirty != read.dirty || row.state != read.state ||
                         row.autocomplete_order != read.autocomplete_order ||
                         row.visible != read.visible;
    // Compared here, not in SQL: stored times carry their own zones. Of two changes at
    // the same time, the one made here stands.
    const bool later_here = row.dirty == 1 && row.updated_at.value_or(base::Time()) >= updated_at;
    // Both reasons end the same way. The row differs from the caller's copy, or it holds a pending
    // change no older than the service's: 10:05 here against 10:05 there gives false. For a clean
    // row the time is not considered.
    if (changed || later_here) return false;
    BX_TRY(kTakeServiceLabel(tx, ctx, autocomplete_order, visible, updated_at, read.id));
    return true;
  });
}

base::Result<> RepoLabels::DeleteSearchLabel(const Ctx& ctx, int64_t id) {
  auto lock = WriteLock();
  return q_.DeleteSearchLabel(ctx, id);
}

// Deletes all of the labels or none; the error names the id at which it stopped.
base::Result<> RepoLabels::DeleteSearchLabels(const Ctx& ctx, std::span<const int64_t> ids) {
  if (ids.empty()) return base::Ok();
  auto lock = WriteLock();
  return ForEachId(ctx, q_, kDeleteSearchLabel, ids, "error deleting search label %d: %w");
}

// Runs in a transaction, so a failure cannot leave the label type half reset.
base::Result<> RepoLabels::ResetIndexForLabelType(const Ctx& ctx, int64_t label_type) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) { return tx.ResetIndexForLabelType(ctx, label_type); });
}

base::Result<> RepoLabels::ResetIndex(const Ctx& ctx) {
  auto lock = WriteLock();
  // Step by step, each committed: the next pull of labels starts from the beginning.
  BX_TRY(q_.ClearSetting(ctx, std::string(kRemoteSearchLabelCursor)));
  // The cached copy goes after the stored one. Left in place, it would still hand out the old
  // cursor and the next pull would skip the labels removed below. If clearing the stored value
  // fails, the method has returned and the cache still agrees with the database.
  settings_cache_.Erase(std::string(kRemoteSearchLabelCursor));
  // Relations before labels. As the cursor is gone by now, a failure in either step still leaves
  // the next pull starting from the beginning.
  BX_TRY(q_.ResetIndexLabelMedia(ctx));
  return q_.ResetIndexLabel(ctx);
}

base::Result<> RepoLabels::InsertSearchLabelMedia(const Ctx& ctx, int64_t label_id,
                                                  int64_t media_id) {
  auto lock = WriteLock();
  // Dirty 1 marks a relation made here that still has to be sent. It also protects it from
  // DeleteSearchLabelMediaBulk, which removes only relations with dirty 0.
  return q_.InsertMediaSearchTag(ctx, {.media_id = media_id, .label_id = label_id, .dirty = 1});
}

// Stores the labels found for one medium and ties them to it. Labels that break a constraint are
// passed over one by one, while another error undoes everything done for the medium.
base::Result<> RepoLabels::InsertSearchLabelsForMedium(const Ctx& ctx, int64_t media_id,
                                                       std::span<const MediumLabel> labels) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    for (const MediumLabel& l : labels) {
      auto label = tx.InsertSearchLabel(ctx, {.language = l.language,
                                              .label_type = l.label_type,
                                              .text = l.text,
                                              .autocomplete_order = l.autocomplete_order,
                                              .visible = l.visible,
                                              .updated_at = clock_.Now()});
      // Skips the relation as well, because without an inserted label there is no id to relate.
      // SQLite undoes just the failed statement, so the transaction can go on.
      if (!label && IsConstraintError(label.error())) continue;
      if (!label) return std::move(label).error();
      auto related =
          tx.InsertMediaSearchTag(ctx, {.media_id = media_id, .label_id = label->id, .dirty = 1});
      // A constraint error here, such as a relation that is stored already, is no reason to give
      // up the remaining labels.
      if (!related && !IsConstraintError(related.error())) return related;
    }
    return base::Ok();
  });
}

base::Result<> RepoLabels::InsertSearchLabelMediaRemote(const Ctx& ctx, int64_t label_id,
                                                        int64_t media_id) {
  auto lock = WriteLock();
  // Dirty 0, because the service already knows this relation; with 1 it would count as a change
  // made here.
  return q_.InsertMediaSearchTag(ctx, {.media_id = media_id, .label_id = label_id, .dirty = 0});
}

// Keeps what can be stored: a relation that exists is passed over silently by the statement, and
// one that fails is logged. Success therefore does not mean that each relation was added.
base::Result<> RepoLabels::InsertSearchLabelMediaBulk(
    const Ctx& ctx, std::span<const LabelMediumRelation> relations) {
  if (relations.empty()) return base::Ok();
  auto lock = WriteLock();
  return EachRelation(ctx, q_, logger_, kInsertRemoteSearchLabelMedia.text(), relations,
                      "error inserting search label media",
                      [](const Stmt& insert, const Ctx& c, const LabelMediumRelation& r) {
                        // Label first, then medium, as kInsertRemoteSearchLabelMedia expects. Both
                        // are integers, so the compiler would not notice a swap.
                        return insert.ExecContext(c, r.label_id, r.media_id);
                      });
}

// A relation with dirty 1 is kept, and since the statement then simply matches no row, that is
// neither an error nor logged.
base::Result<> RepoLabels::DeleteSearchLabelMediaBulk(
    const Ctx& ctx, std::span<const LabelMediumRelation> relations) {
  if (relations.empty()) return base::Ok();
  auto lock = WriteLock();
  return EachRelation(ctx, q_, logger_, kDeleteSearchLabelMedia.text(), relations,
                      "error removing search label media",
                      [](const Stmt& remove, const Ctx& c, const LabelMediumRelation& r) {
                        // Medium first here, the reverse of the insert above.
                        return remove.ExecContext(c, r.media_id, r.label_id);
                      });
}

base::Result<> RepoLabels::RemoveSearchLabelForMedia(const Ctx& ctx, int64_t media_id,
                                                     int64_t label_id) {
  auto lock = WriteLock();
  return q_.RemoveMediaSearchTag(ctx, {.media_id = media_id, .label_id = label_id});
}

// The transaction makes the removal complete or void for the label type.
base::Result<> RepoLabels::DeleteMediaRelationsForLabelType(const Ctx& ctx, int64_t label_type) {
  auto lock = WriteLock();
  return Tx(q_, [&](const Db& tx) { return tx.DeleteMediaRelationsForLabelType(ctx, label_type); });
}

// Reports a failed lookup as an error, unlike FindSearchLabelExactMatch below.
base::Result<SearchLabel> RepoLabels::FindSearchLabelByRemoteId(const Ctx& ctx,
                                                                std::string_view remote_id) {
  auto lock = ReadLock();
  return q_.FindSearchLabelByRemoteId(ctx, std::string(remote_id));
}

std::optional<SearchLabel> RepoLabels::FindSearchLabelExactMatch(const Ctx& ctx, int64_t language,
                                                                 int64_t label_type,
                                                                 std::string_view text) {
  auto lock = ReadLock();
  auto label = q_.FindSearchLabelExactMatch(
      ctx, {.language = language, .text = std::string(text), .label_type = label_type});
  // A label that does not exist and a query that failed both become an empty optional, so a caller
  // cannot tell them apart.
  if (!label) return std::nullopt;
  return std::move(*label);
}

Labels RepoLabels::GetSearchLabelWhereLike(const Ctx& ctx, int64_t language,
                                           std::string_view text) {
  auto lock = ReadLock();
  // Escaping makes the LIKE wildcards in typed text stand for themselves: "50%" looks for that
  // text and not for whatever starts with 50.
  return q_.GetSearchLabelsLike(ctx, {.language = language, .concat = EscapeLike(text)});
}

Labels RepoLabels::GetAutocompletesForCategory(const Ctx& ctx, int64_t language, int64_t label_type,
                                               int64_t limit) {
  auto lock = ReadLock();
  return q_.GetAutoCompleteForCategory(
      ctx, {.label_type = label_type, .language = language, .limit = limit});
}

Labels RepoLabels::GetSearchLabelsForMedia(const Ctx& ctx, int64_t media_id, int64_t language) {
  auto lock = ReadLock();
  return q_.GetSearchLabelForMedia(ctx, {.media_id = media_id, .language = language});
}

// Takes no language, unlike GetSearchLabelsForMedia, which is limited to one.
Labels RepoLabels::GetAllSearchLabelsForMedia(const Ctx& ctx, int64_t media_id) {
  auto lock = ReadLock();
  return q_.GetAllSearchLabelForMedia(ctx, media_id);
}

Labels RepoLabels::GetYearSearchLabels(const Ctx& ctx, int64_t limit) {
  auto lock = ReadLock();
  return q_.GetYearSearchLabels(ctx, limit);
}

Labels RepoLabels::GetLocallyModifiedSearchLabels(const Ctx& ctx) {
  auto lock = ReadLock();
  return q_.GetLocallyModifiedSearchLabels(ctx);
}

Labels RepoLabels::GetNewLocalSearchLabels(const Ctx& ctx) {
  auto lock = ReadLock();
  return q_.GetNewLocalSearchLabels(ctx);
}

base::Result<bool> RepoLabels::SearchLabelHasMedia(const Ctx& ctx, int64_t label_id) {
  auto lock = ReadLock();
  // The query gives a number, and anything but 0 counts as true. BX_TRY leaves the method with the
  // error first, so a failed query is not reported as false.
  return BX_TRY(q_.SearchLabelHasMedia(ctx, label_id)) != 0;
}

base::Result<std::vector<GetPendingSearchTagMediaRow>> RepoLabels::GetPendingSearchTagMedia(
    const Ctx& ctx) {
  // Takes the write lock, unlike the other Get methods here, so calls to it do not run alongside
  // one another.
  auto lock = WriteLock();
  return q_.GetPendingSearchTagMedia(ctx);
}

MediaList RepoLabels::SearchMediaWhereLabelLike(const Ctx& ctx, std::string_view text) {
  auto lock = ReadLock();
  // Escaped as in GetSearchLabelWhereLike, so both searches treat typed wildcards the same way.
  return q_.GetMediaWhereLabelLike(ctx, Arg(EscapeLike(text)));
}

MediaList RepoLabels::SearchMediaWhereTypeAndLabelStartsWith(const Ctx& ctx, int64_t label_type,
                                                             std::string_view prefix) {
  auto lock = ReadLock();
  // Only the typed part is escaped; the wildcard that makes it a prefix search must not be added
  // by the caller, as it would be escaped too.
  return q_.GetMediaWhereTypeAndLabelStartsWith(
      ctx, {.label_type = label_type, .concat = EscapeLike(prefix)});
}

MediaList RepoLabels::SearchMediaWhereLabel(const Ctx& ctx, int64_t label_id) {
  auto lock = ReadLock();
  return q_.GetMediaForLabelId(ctx, label_id);
}

MediaList RepoLabels::GetNotIndexedMediaItems(const Ctx& ctx, int64_t label_type) {
  auto lock = ReadLock();
  return q_.GetNotIndexedMediaItems(ctx, label_type);
}

}  // namespace brendolax::db
