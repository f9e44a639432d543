// Collections and their memberships: lookups, lists, and the writes that mark rows for the
// next push.
#include "core/db/repo/repo_collections.h"

#include <algorithm>
#include <set>

#include "core/base/format.h"
#include "core/db/repo/intake_links.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

// Lookups of one row report nothing both for no row and for a failed read.
template <class T>
std::optional<T> Found(base::Result<T> r) {
  // The error is dropped at this point, so a caller that must tell a missing row from a failed
  // read needs a method that returns a Result instead.
  if (!r) return std::nullopt;
  return std::move(*r);
}

// Takes the row by value and moves its parts on, so callers hand over rows they no longer need.
CollectionWithOwnerName WithOwnerName(CollectionWithOwnerRow row) {
  return {std::move(row.collection), std::move(row.first_name), std::move(row.last_name)};
}

// A failed read passes through with its own error; otherwise the rows keep the order the query
// gave them, which the list methods rely on for their documented order.
base::Result<std::vector<CollectionWithOwnerName>> WithOwnerNames(
    base::Result<std::vector<CollectionWithOwnerRow>> rows) {
  if (!rows) return std::move(rows).error();
  std::vector<CollectionWithOwnerName> out;
  out.reserve(rows->size());
  for (CollectionWithOwnerRow& row : *rows) out.push_back(WithOwnerName(std::move(row)));
  return out;
}

}  // namespace

// Everything up to and including the last separator is kept. In "Holidays|||2024|||Rome" that
// separator starts at 15, so the first 18 characters stay and the title follows. The title goes in
// as given: one that contains the separator adds a folder level.
std::string RenamedCollection(std::string_view name, std::string_view title) {
  const size_t last = name.rfind(kCollectionFolderSeparator);
  // Position 0 means there is no folder name before the separator, so "|||Rome" renamed to "New"
  // becomes "New" and not "|||New".
  if (last == std::string_view::npos || last == 0) return std::string(title);
  return std::string(name.substr(0, last + kCollectionFolderSeparator.size())) + std::string(title);
}

// Zero rows and several rows are both errors, since the callers address a row by its id and can
// accept neither.
base::Result<> ExpectOneRowUpdated(int64_t changed, std::string_view what) {
  if (changed == 1) return base::Ok();
  return base::Errorf("expected 1 row got %d when updating %s", changed, what);
}

// Pure virtual in the header, but the destructor of a derived class still calls it, so a
// definition has to exist.
RepoCollections::~RepoCollections() = default;

std::optional<Collection> RepoCollections::FindCollectionByRemoteId(
    const base::Context& ctx, const std::optional<std::string>& remote_id) {
  // The lock is a local and is released only after the return value has been built, which keeps it
  // held for the whole query. The other methods here use their locks the same way.
  auto lock = ReadLock();
  return Found(q_.FindCollectionByRemoteId(ctx, remote_id));
}

base::Result<std::vector<Collection>> RepoCollections::FindCollectionByName(
    const base::Context& ctx, const std::string& name) {
  auto lock = ReadLock();
  return q_.FindCollectionByName(ctx, name);
}

std::optional<Collection> RepoCollections::FindFirstCollectionByName(const base::Context& ctx,
                                                                     const std::string& name) {
  auto lock = ReadLock();
  auto found = q_.FindCollectionByName(ctx, name);
  // The failure test has to come first, because there is no list to look into when the read
  // failed. Several matches are not an error: the first in the query's order is taken.
  if (!found || found->empty()) return std::nullopt;
  return std::move(found->front());
}

base::Result<std::vector<Collection>> RepoCollections::GetNewLocalCollections(
    const base::Context& ctx) {
  auto lock = ReadLock();
  return q_.GetNewLocalCollections(ctx);
}

std::optional<CollectionWithOwnerName> RepoCollections::GetCollectionById(const base::Context& ctx,
                                                                          int64_t id) {
  auto lock = WriteLock();
  auto row = Found(q_.GetCollectionById(ctx, id));
  if (!row) return std::nullopt;
  return WithOwnerName(std::move(*row));
}

base::Result<std::vector<CollectionWithOwnerName>> RepoCollections::GetCollections(
    const base::Context& ctx) {
  auto lock = ReadLock();
  return WithOwnerNames(q_.GetCollections(ctx));
}

base::Result<std::vector<CollectionWithOwnerName>> RepoCollections::GetWritableCollections(
    const base::Context& ctx) {
  auto lock = ReadLock();
  return WithOwnerNames(q_.GetWritableCollections(ctx));
}

base::Result<std::vector<Collection>> RepoCollections::GetDirtyCollections(
    const base::Context& ctx) {
  auto lock = ReadLock();
  return q_.GetDirtyCollections(ctx);
}

base::Result<Collection> RepoCollections::InsertNewCollection(
    const base::Context& ctx, const std::string& name, const Bytes& key,
    const std::optional<base::Time>& updated_at) {
  auto lock = WriteLock();
  // The clock is read whether or not a time is given, as value_or evaluates its argument first; a
  // given time still wins.
  return q_.InsertLocalCollection(ctx, {name, updated_at.value_or(clock_.Now()), key});
}

base::Result<> RepoCollections::InsertNewCollectionsBulk(
    const base::Context& ctx, std::span<const InsertLocalCollectionParams> entries) {
  auto lock = WriteLock();
  // Reading the names and inserting share one write lock and one transaction, so nothing else that
  // takes the lock can add a name between the check and the insert.
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    std::set<std::string> names;
    for (const CollectionWithOwnerRow& row : BX_TRY(tx.GetCollections(ctx))) {
      names.insert(row.collection.name);
    }
    // The set is not extended while inserting, so entries are compared with the stored names and
    // not with one another: two entries "Trip" are both created when no "Trip" was stored before.
    // The comparison is exact, and a stored "trip" holds neither of them back. The first failing
    // insert ends the loop with its error.
    for (const InsertLocalCollectionParams& entry : entries) {
      if (!names.contains(entry.name)) BX_TRY(tx.InsertLocalCollection(ctx, entry));
    }
    return base::Ok();
  });
}

base::Result<Collection> RepoCollections::FindOrCreateCollection(
    const base::Context& ctx, const std::string& name, const Bytes& key,
    const std::optional<base::Time>& created_at) {
  auto lock = WriteLock();
  // Search and creation stay under one write lock and in one transaction. With two separate steps,
  // two callers asking for the same new name could both find nothing and both create it.
  return TxR(q_, [&](const Db& tx) -> base::Result<Collection> {
    return FindOrCreateCollectionTx(ctx, tx, name, key, created_at.value_or(clock_.Now()));
  });
}

base::Result<Collection> RepoCollections::InsertRemoteCollection(
    const base::Context& ctx, const InsertRemoteCollectionParams& collection) {
  auto lock = WriteLock();
  return q_.InsertRemoteCollection(ctx, collection);
}

namespace {

// The service's values over row `current`, or, with `keep_local`, only its id and
// version under the local change, which keeps the later of the two times.
base::Result<> SettleCollectionTx(const base::Context& ctx, const Db& tx, const Collection& current,
                                  const SetRemoteCollectionInfoParams& service, bool keep_local) {
  // Either branch stores the service's version and id; they differ in whose name, cover and state
  // survive. With a local change at 12:10 and a service time of 12:05 the kept row stays at 12:10;
  // a deletion made at 12:00 moves up to 12:05, so the row never ends up older than the version it
  // now builds on.
  const int64_t changed =
      keep_local
          ? BX_TRY(tx.KeepCollectionEdit(ctx, {std::max(current.updated_at, service.updated_at),
                                               service.version, service.remote_id, current.id}))
          : BX_TRY(tx.SetRemoteCollectionInfo(ctx, service));
  // Both writes report a wrong row count in the same words, and StoredCollectionTx uses them too,
  // so callers see one message for a missing row.
  return ExpectOneRowUpdated(changed, "remote collection info");
}

// The row, or "expected 1 row got 0 ..." when it is gone.
base::Result<Collection> StoredCollectionTx(const base::Context& ctx, const Db& tx, int64_t id) {
  auto row = tx.FindCollectionById(ctx, id);
  // Only the absence of the row is translated; any other read error goes back unchanged.
  if (!row && row.error().Is(ErrNoRows())) {
    return ExpectOneRowUpdated(0, "remote collection info").error();
  }
  return row;
}

}  // namespace

base::Result<bool> RepoCollections::TakeServiceCollection(
    const base::Context& ctx, const SetRemoteCollectionInfoParams& service) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<bool> {
    // Compared here, not in SQL: stored times carry their own zones.
    const Collection row = BX_TRY(StoredCollectionTx(ctx, tx, service.id));
    // A clean row always takes the service's values, even when its own time is later. For a dirty
    // one the times decide: changed here at 12:10 against 12:05 it is kept, at 12:00 it is
    // replaced, and equal times favour the local change. A state other than 0 skips the
    // comparison, so a dirty deletion survives a later change on the service.
    const bool keep_local =
        row.dirty == 1 && (row.state != 0 || row.updated_at >= service.updated_at);
    BX_TRY(SettleCollectionTx(ctx, tx, row, service, keep_local));
    // Evaluates to true when the service's values were stored, the opposite of keep_local.
    return !keep_local;
  });
}

base::Result<Collection> RepoCollections::RecordPushedCollection(
    const base::Context& ctx, const Collection& sent,
    const SetRemoteCollectionInfoParams& service) {
  auto lock = WriteLock();
  return TxR(q_, [&](const Db& tx) -> base::Result<Collection> {
    const Collection row = BX_TRY(StoredCollectionTx(ctx, tx, sent.id));
    // The row is compared with what was read for the push, not with the service's answer. The time
    // is compared as well because a change can end where it began: a rename to another name and
    // back leaves the name equal but moves the time. A row that is no longer dirty has nothing
    // left to keep.
    const bool changed = row.dirty == 1 && (row.state != sent.state || row.name != sent.name ||
                                            row.cover_media_id != sent.cover_media_id ||
                                            row.updated_at != sent.updated_at);
    BX_TRY(SettleCollectionTx(ctx, tx, row, service, changed));
    // Read again inside the transaction, so the caller gets the row with the values just written
    // and not the copy from before.
    return tx.FindCollectionById(ctx, sent.id);
  });
}

base::Result<> RepoCollections::SetCollectionName(const base::Context& ctx, std::string_view title,
                                                  int64_t id) {
  auto lock = WriteLock();
  // The new name is derived from the stored one, so reading and writing belong in one transaction;
  // a rename in between could otherwise have its folder path overwritten. An unknown id ends at
  // the read with the no-rows error.
  return Tx(q_, [&](const Db& tx) -> base::Result<> {
    const Collection c = BX_TRY(tx.FindCollectionById(ctx, id));
    // Refused before the write, because the update query itself passes over received shares
    // without an error, as UpdateCollectionFullName shows.
    if (c.received_share) return base::Error("cannot rename received share");
    return tx.UpdateCollectionName(ctx, {RenamedCollection(c.name, title), clock_.Now(), id});
  });
}

base::Result<> RepoCollections::UpdateCollectionFullName(const base::Context& ctx,
                                                         const std::string& name, int64_t id) {
  auto lock = WriteLock();
  // The name is stored as passed, folder path included, so "Trips|||Rome" over "Holidays|||Rome"
  // moves the collection to another folder.
  return q_.UpdateCollectionName(ctx, {name, clock_.Now(), id});
}

base::Result<> RepoCollections::UpdateCoverId(const base::Context& ctx,
                                              std::optional<int64_t> cover_media_id, int64_t id) {
  auto lock = WriteLock();
  return q_.UpdateCollectionCover(ctx, {cover_media_id, clock_.Now(), id});
}

base::Result<> RepoCollections::UpdateCoverIdRemote(const base::Context& ctx,
                                                    std::optional<int64_t> cover_media_id,
                                                    int64_t id) {
  auto lock = WriteLock();
  // Unlike UpdateCoverId, no clock time is handed over, so the cover is not presented as a change
  // made now.
  return q_.UpdateCollectionCoverRemote(ctx, {cover_media_id, id});
}

base::Result<> RepoCollections::DeleteCollection(const base::Context& ctx,
                                                 const Collection& collection) {
  auto lock = WriteLock();
  // Only the id of the passed collection is used, so its other fields may be out of date. Despite
  // the query's name, collections that never reached the service take this path too.
  return q_.DeleteRemoteCollection(ctx, {clock_.Now(), collection.id});
}

base::Result<> RepoCollections::DeleteLocalCollection(const base::Context& ctx, int64_t id) {
  auto lock = WriteLock();
  return q_.DeleteLocalCollection(ctx, id);
}

std::optional<CollectionMedium> RepoCollections::GetCollectionMedia(const base::Context& ctx,
                                                                    int64_t collection_id,
                                                                    int64_t media_id) {
  auto lock = ReadLock();
  return Found(q_.GetCollectionMedia(ctx, {collection_id, media_id}));
}

bool RepoCollections::IsMediaInCollection(const base::Context& ctx, int64_t collection_id,
                                          int64_t media_id) {
  auto lock = ReadLock();
  auto row = q_.FindCollectionMediaByCollectionIdMediaId(ctx, {collection_id, media_id});
  // A removed membership keeps its row with another state, so finding a row is not enough.
  return row && row->state == 0;
}

base::Result<std::vector<int64_t>> RepoCollections::GetCollectionsForMedium(
    const base::Context& ctx, int64_t media_id) {
  auto lock = ReadLock();
  return q_.GetCollectionForMedia(ctx, media_id);
}

base::Result<std::vector<Medium>> RepoCollections::GetMediaForCollection(const base::Context& ctx,
                                                                         int64_t collection_id) {
  auto lock = ReadLock();
  return q_.GetMediaForCollection(ctx, collection_id);
}

base::Result<std::vector<int64_t>> RepoCollections::GetCoverMediaIds(const base::Context& ctx,
                                                                     int64_t collection_id,
                                                                     int64_t limit) {
  auto lock = ReadLock();
  return q_.GetCoverMediaIds(ctx, {collection_id, limit});
}

base::Result<std::map<int64_t, std::vector<int64_t>>> RepoCollections::GetAllCoverMediaIds(
    const base::Context& ctx) {
  auto lock = ReadLock();
  const auto rows = BX_TRY(q_.GetAllCoverMediaIds(ctx));
  std::map<int64_t, std::vector<int64_t>> covers;
  // Rows are appended in the query's order, which keeps the newest membership first. The rows (1,
  // 9), (1, 7), (2, 5) give 1: [9, 7] and 2: [5]. A collection without a row has no key, so look
  // it up with find and treat absence as no covers.
  for (const GetAllCoverMediaIdsRow& row : rows) covers[row.collection_id].push_back(row.media_id);
  return covers;
}

base::Result<std::map<int64_t, int64_t>> RepoCollections::GetCollectionMediaCount(
    const base::Context& ctx) {
  auto lock = ReadLock();
  const auto rows = BX_TRY(q_.GetCollectionMediaCount(ctx));
  std::map<int64_t, int64_t> counts;
  // Collections the query gives no row for are missing from the map; read a missing key as zero.
  for (const GetCollectionMediaCountRow& row : rows) counts[row.collection_id] = row.media_count;
  return counts;
}

base::Result<int64_t> RepoCollections::GetCollectionMediaCountForId(const base::Context& ctx,
                                                                    int64_t collection_id) {
  auto lock = ReadLock();
  return q_.GetCollectionMediaCountForId(ctx, collection_id);
}

base::Result<std::vector<GetDirtyCollectionMediaRow>> RepoCollections::GetDirtyCollectionMediaAdds(
    const base::Context& ctx) {
  auto lock = ReadLock();
  // Picks dirty memberships by state: 0 is an active one, to be added on the service; 1, in the
  // method below, is a removed one.
  return q_.GetDirtyCollectionMedia(ctx, 0);
}

base::Result<std::vector<GetDirtyCollectionMediaRow>>
RepoCollections::GetDirtyCollectionMediaRemoves(const base::Context& ctx) {
  auto lock = ReadLock();
  return q_.GetDirtyCollectionMedia(ctx, 1);
}

base::Result<std::vector<GetCollectionMediaAssociationsRow>>
RepoCollections::GetCollectionMediaAssociations(const base::Context& ctx) {
  auto lock = ReadLock();
  return q_.GetCollectionMediaAssociations(ctx);
}

base::Result<std::vector<GetMediaWithoutCollectionRow>> RepoCollections::GetMediaWithoutCollection(
    const base::Context& ctx) {
  auto lock = ReadLock();
  return q_.GetMediaWithoutCollection(ctx);
}

base::Result<> RepoCollections::AddMediaToCollection(const base::Context& ctx,
                                                     int64_t collection_id, int64_t media_id) {
  auto lock = WriteLock();
  return q_.AddMediaToCollection(ctx, {collection_id, media_id, clock_.Now()});
}

// The row stays and only changes state, so adding the same pair again fails on the constraint;
// SetCollectionMediaState with 0 brings it back.
base::Result<> RepoCollections::RemoveMediaFromCollection(const base::Context& ctx,
                                                          int64_t collection_id, int64_t media_id) {
  auto lock = WriteLock();
  return q_.RemoveMediaFromCollection(ctx, {clock_.Now(), collection_id, media_id});
}

base::Result<> RepoCollections::SetCollectionMediaState(const base::Context& ctx,
                                                        int64_t collection_id, int64_t media_id,
                                                        int64_t state) {
  auto lock = WriteLock();
  // Query parameters are positional and the ids share one type, so a swapped pair still compiles.
  // Here the order is time, state, medium, collection, which differs from this method's own
  // signature.
  return q_.SetCollectionMediaState(ctx, {clock_.Now(), state, media_id, collection_id});
}

base::Result<CollectionMedium> RepoCollections::InsertCollectionMediaRemoteInfo(
    const base::Context& ctx, int64_t collection_id, int64_t media_id, const base::Time& updated_at,
    int64_t version, int64_t state) {
  auto lock = WriteLock();
  return q_.InsertCollectionMediaRemoteInfo(ctx,
                                            {collection_id, media_id, state, version, updated_at});
}

base::Result<> RepoCollections::SetCollectionMediaRemoteInfo(const base::Context& ctx,
                                                             int64_t collection_id,
                                                             int64_t media_id,
                                                             const base::Time& updated_at,
                                                             int64_t version, int64_t state) {
  auto lock = WriteLock();
  return q_.SetCollectionMediaRemoteInfo(ctx,
                                         {state, version, updated_at, collection_id, media_id});
}

// The medium comes before the collection here and in DeleteCollectionMediaFromDb, the reverse of
// the other membership methods. Suppose an addition was pushed with state 0 and the medium was
// removed meanwhile: the row now holds 1, does not match, and stays dirty for the next push.
base::Result<> RepoCollections::ResetCollectionMediaDirty(const base::Context& ctx,
                                                          int64_t media_id, int64_t collection_id,
                                                          int64_t pushed_state) {
  auto lock = WriteLock();
  return q_.ResetCollectionMediaDirty(ctx, {media_id, collection_id, pushed_state});
}

base::Result<> RepoCollections::DeleteCollectionMediaFromDb(const base::Context& ctx,
                                                            int64_t media_id,
                                                            int64_t collection_id) {
  auto lock = WriteLock();
  return q_.DeleteCollectionMedia(ctx, {media_id, collection_id});
}

}  // namespace brendolax::db
