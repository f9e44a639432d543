// The collection operations: list and read collections, create, import and
// delete them, rename them, choose their cover, and add media to them or take
// media out.
//
// They work on the library only. Every change is a row the repository marks
// dirty, so that the next sync pushes it; none starts a sync. After a change
// the observer hub tells the collection observers, synchronously on the
// caller's thread. Operations over several media are not atomic: a failure
// part-way keeps what was done before it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/app/observer_hub.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/time.h"
#include "core/db/repo/repo.h"
#include "core/sharing/collection_records.h"

namespace brendolax::sharing {

class Collections {
 public:
  // The hub must outlive the area.
  Collections(std::shared_ptr<db::Repo> repo, app::ObserverHub &hub, base::Logger logger);

  // The hub keeps one observer per identifier: a second one under the same replaces it.
  void RegisterCollectionObserver(std::shared_ptr<app::CollectionObserver> observer) const;
  void UnregisterCollectionObserver(const app::CollectionObserver &observer) const;

  // "builtin:collection:<id>": the query under which the grid lists a
  // collection's media.
  static std::string CollectionQuery(int64_t id);

  // Any row, also one deleted and waiting for the push or an ad hoc one.
  base::Result<Collection> GetCollection(const base::Context &ctx, int64_t id) const;
  // Active collections that are not ad hoc, highest id first.
  base::Result<CollectionList> GetCollections(const base::Context &ctx) const;
  // The same without the received shares that are read only.
  base::Result<CollectionList> GetWriteableCollections(const base::Context &ctx) const;

  // A new collection with a fresh key. The name is stored as given.
  base::Result<Collection> CreateCollection(const base::Context &ctx,
                                            const std::string &name) const;
  // The zero time stands for now.
  base::Result<Collection> CreateCollectionWithTimestamp(const base::Context &ctx,
                                                         const std::string &name,
                                                         const base::Time &updated_at) const;
  // Creates, in one transaction, those whose name no active collection has
  // exactly. No observer is told.
  base::Result<> InsertNewCollections(const base::Context &ctx,
                                      std::span<const LocalCollectionInfo> infos) const;
  // A collection the service knows waits in state 1 for the push; a local one
  // goes now. Observers are told also when the deletion failed.
  base::Result<> DeleteCollection(const base::Context &ctx, int64_t id) const;

  // Adds or revives each membership; a medium already in the collection, or
  // missing, is skipped with a warning. A collection without cover gets the
  // first listed medium that is a member afterwards.
  base::Result<> AddToCollection(const base::Context &ctx, int64_t id,
                                 std::span<const int64_t> media_ids) const;
  // Marks each membership removed; in a received share, media of other accounts
  // stay. Taking the cover away makes the most recently updated remaining
  // member the cover.
  base::Result<> RemoveFromCollection(const base::Context &ctx, int64_t id,
                                      std::span<const int64_t> media_ids) const;
  // Keeps the folder path; a received share cannot be renamed. Observers are
  // told also after a failure.
  base::Result<> SetCollectionTitle(const base::Context &ctx, int64_t id,
                                    const std::string &title) const;
  // On a read-only share nothing changes and no error is returned (an ERROR
  // line says so).
  base::Result<> SetCollectionCover(const base::Context &ctx, int64_t id, int64_t media_id) const;

 private:
  base::Result<Collection> Create(const base::Context &ctx, const std::string &name,
                                  const std::optional<base::Time> &updated_at) const;
  base::Result<CollectionList> List(const base::Context &ctx, bool writable_only) const;
  // What an addition did with one medium.
  enum class Added { kAdded, kAlreadyMember, kSkipped };
  base::Result<Added> AddOne(const base::Context &ctx, int64_t id, int64_t media_id) const;
  // False when the medium was skipped.
  base::Result<bool> RemoveOne(const base::Context &ctx, int64_t id, int64_t media_id) const;
  // A medium whose owner is not `account_id`; without a stored account id every
  // medium with an owner counts as another account's.
  bool IsForeignMedium(const base::Context &ctx, int64_t media_id,
                       const std::optional<uint64_t> &account_id) const;
  base::Result<> ReplaceRemovedCover(const base::Context &ctx, const db::Collection &row) const;

  std::shared_ptr<db::Repo> repo_;
  app::ObserverHub &hub_;
  base::Logger logger_;
};

// Adding, removing and choosing a cover are refused on a received share whose
// recorded permission is 0.
bool IsReadOnly(const db::Collection &row);

}  // namespace brendolax::sharing
