// The collections area of the repository: collections and their memberships, lookups,
// lists, and the writes that mark rows for the next push.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/collection_media_queries.h"
#include "core/db/queries/collection_queries.h"
#include "core/db/queries/grid_queries.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_core.h"
#include "core/db/sql/arg.h"

namespace brendolax::db {

// A collection with the names of its owner's user row; both absent for the account's own
// collections and for owners without a row.
struct CollectionWithOwnerName {
  Collection collection;
  std::optional<std::string> owner_first_name;
  std::optional<std::string> owner_last_name;
};

// The folder separator inside collection names: "Holidays|||2024|||Rome" is Rome in the
// folder 2024 of the folder Holidays; a name that ends in it is a folder.
inline constexpr std::string_view kCollectionFolderSeparator = "|||";

// The name that renaming the collection called `name` to `title` gives: its folder path
// kept, the title replaced. A path that is only a leading separator is dropped.
std::string RenamedCollection(std::string_view name, std::string_view title);

// "expected 1 row got %d when updating <what>" unless exactly one row changed.
base::Result<> ExpectOneRowUpdated(int64_t changed, std::string_view what);

class RepoCollections : public virtual RepoCore {
 public:
  // ---- Collections ----

  // Nothing both for no row and for a failed read.
  std::optional<Collection> FindCollectionByRemoteId(const base::Context& ctx,
                                                     const std::optional<std::string>& remote_id);
  // Every state and kind, names compared after the store's LOWER.
  base::Result<std::vector<Collection>> FindCollectionByName(const base::Context& ctx,
                                                             const std::string& name);
  std::optional<Collection> FindFirstCollectionByName(const base::Context& ctx,
                                                      const std::string& name);
  // The collections made here that the service has not given an id yet, deleted ones
  // included, oldest change first.
  base::Result<std::vector<Collection>> GetNewLocalCollections(const base::Context& ctx);
  std::optional<CollectionWithOwnerName> GetCollectionById(const base::Context& ctx, int64_t id);
  // Active collections that are not ad hoc, highest id first.
  base::Result<std::vector<CollectionWithOwnerName>> GetCollections(const base::Context& ctx);
  // As GetCollections, without the received shares that are read only.
  base::Result<std::vector<CollectionWithOwnerName>> GetWritableCollections(
      const base::Context& ctx);
  base::Result<std::vector<Collection>> GetDirtyCollections(const base::Context& ctx);
  // A new local collection, dirty; updated now when no time is given.
  base::Result<Collection> InsertNewCollection(const base::Context& ctx, const std::string& name,
                                               const Bytes& key,
                                               const std::optional<base::Time>& updated_at);
  // Creates, in one transaction, the entries whose name no active collection has exactly.
  base::Result<> InsertNewCollectionsBulk(const base::Context& ctx,
                                          std::span<const InsertLocalCollectionParams> entries);
  // The active own collection of that name (case folded), lowest id first, or a new one.
  base::Result<Collection> FindOrCreateCollection(const base::Context& ctx, const std::string& name,
                                                  const Bytes& key,
                                                  const std::optional<base::Time>& created_at);
  base::Result<Collection> InsertRemoteCollection(const base::Context& ctx,
                                                  const InsertRemoteCollectionParams& collection);
  // The service's version of the row's collection (`service.id`), the later change of
  // it winning: a row without a local change, or with one older than the service's,
  // takes the service's name, cover, time, version and id, clean; a later local change,
  // or a deletion made here (which no change of the service undoes), stays dirty for the
  // next push, on the service's version. Whether the row took the service's values;
  // "expected 1 row got 0 ..." when it is gone.
  base::Result<bool> TakeServiceCollection(const base::Context& ctx,
                                           const SetRemoteCollectionInfoParams& service);
  // The service's answer to the push of `sent` (its name and cover in `service`, with
  // the service's id, version and time): the row is clean unless it changed since
  // `sent` was read; such a change (a deletion included) stays dirty for the next push,
  // on the service's version and the later of the two times. The row as stored;
  // "expected 1 row got 0 ..." when it is gone.
  base::Result<Collection> RecordPushedCollection(const base::Context& ctx, const Collection& sent,
                                                  const SetRemoteCollectionInfoParams& service);
  // Keeps the folder path and replaces the title; "cannot rename received share".
  base::Result<> SetCollectionName(const base::Context& ctx, std::string_view title, int64_t id);
  // Replaces the whole name; received shares stay as they are, without an error.
  base::Result<> UpdateCollectionFullName(const base::Context& ctx, const std::string& name,
                                          int64_t id);
  base::Result<> UpdateCoverId(const base::Context& ctx, std::optional<int64_t> cover_media_id,
                               int64_t id);
  base::Result<> UpdateCoverIdRemote(const base::Context& ctx,
                                     std::optional<int64_t> cover_media_id, int64_t id);
  // Marks the collection deleted, for the push to delete it on the service or, when it
  // never reached it, to remove the row: a creation whose answer was lost may have made
  // it there all the same.
  base::Result<> DeleteCollection(const base::Context& ctx, const Collection& collection);
  base::Result<> DeleteLocalCollection(const base::Context& ctx, int64_t id);

  // ---- Memberships ----

  std::optional<CollectionMedium> GetCollectionMedia(const base::Context& ctx,
                                                     int64_t collection_id, int64_t media_id);
  // True only for an active membership; false also when the read fails.
  bool IsMediaInCollection(const base::Context& ctx, int64_t collection_id, int64_t media_id);
  base::Result<std::vector<int64_t>> GetCollectionsForMedium(const base::Context& ctx,
                                                             int64_t media_id);
  base::Result<std::vector<Medium>> GetMediaForCollection(const base::Context& ctx,
                                                          int64_t collection_id);
  base::Result<std::vector<int64_t>> GetCoverMediaIds(const base::Context& ctx,
                                                      int64_t collection_id, int64_t limit);
  // Up to four per collection, newest membership first.
  base::Result<std::map<int64_t, std::vector<int64_t>>> GetAllCoverMediaIds(
      const base::Context& ctx);
  base::Result<std::map<int64_t, int64_t>> GetCollectionMediaCount(const base::Context& ctx);
  base::Result<int64_t> GetCollectionMediaCountForId(const base::Context& ctx,
                                                     int64_t collection_id);
  base::Result<std::vector<GetDirtyCollectionMediaRow>> GetDirtyCollectionMediaAdds(
      const base::Context& ctx);
  base::Result<std::vector<GetDirtyCollectionMediaRow>> GetDirtyCollectionMediaRemoves(
      const base::Context& ctx);
  base::Result<std::vector<GetCollectionMediaAssociationsRow>> GetCollectionMediaAssociations(
      const base::Context& ctx);
  base::Result<std::vector<GetMediaWithoutCollectionRow>> GetMediaWithoutCollection(
      const base::Context& ctx);
  // A constraint error when the pair has a row in any state.
  base::Result<> AddMediaToCollection(const base::Context& ctx, int64_t collection_id,
                                      int64_t media_id);
  base::Result<> RemoveMediaFromCollection(const base::Context& ctx, int64_t collection_id,
                                           int64_t media_id);
  base::Result<> SetCollectionMediaState(const base::Context& ctx, int64_t collection_id,
                                         int64_t media_id, int64_t state);
  base::Result<CollectionMedium> InsertCollectionMediaRemoteInfo(const base::Context& ctx,
                                                                 int64_t collection_id,
                                                                 int64_t media_id,
                                                                 const base::Time& updated_at,
                                                                 int64_t version, int64_t state);
  // Stores the service's version and state; a state changed here since the push read the
  // row (a removal during the push of the addition) is kept, and stays dirty.
  base::Result<> SetCollectionMediaRemoteInfo(const base::Context& ctx, int64_t collection_id,
                                              int64_t media_id, const base::Time& updated_at,
                                              int64_t version, int64_t state);
  // After a push: clears the mark only while the membership holds `pushed_state`.
  base::Result<> ResetCollectionMediaDirty(const base::Context& ctx, int64_t media_id,
                                           int64_t collection_id, int64_t pushed_state);
  base::Result<> DeleteCollectionMediaFromDb(const base::Context& ctx, int64_t media_id,
                                             int64_t collection_id);

 protected:
  ~RepoCollections() override = 0;
};

}  // namespace brendolax::db
