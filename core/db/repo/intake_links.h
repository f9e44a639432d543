// The collection writes of one medium's intake, bound to the transaction that
// also writes the medium, so that a medium and its collection memberships stand
// or fall together. Only the intake's steps on a repository transaction use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/db.h"
#include "core/db/queries/records.h"

namespace brendolax::db {

class IntakeLinks {
 public:
  IntakeLinks(const base::Context& ctx, const Db& tx, base::Time now)
      : ctx_(ctx), tx_(tx), now_(now) {}

  // Every state and kind, names compared after the store's LOWER.
  base::Result<std::vector<Collection>> FindCollectionByName(const std::string& name) const;
  // The active own collection of that name (case folded), lowest id first, or a
  // new one with the key `new_key` makes. Kept for the transaction by name: the
  // items of one page mostly share their albums.
  base::Result<Collection> FindOrCreateCollection(const std::string& name,
                                                  const std::function<Bytes()>& new_key) const;
  // A constraint error when the pair has a row in any state.
  base::Result<> AddMediaToCollection(int64_t collection_id, int64_t media_id) const;
  base::Result<> UpdateCoverId(int64_t media_id, int64_t collection_id) const;

  // After a rollback to a savepoint the albums kept may be gone or changed.
  void ForgetAlbums() const { albums_.clear(); }

 protected:
  const base::Context& ctx_;
  const Db& tx_;
  base::Time now_;

 private:
  mutable std::unordered_map<std::string, Collection> albums_;
};

// As RepoCollections::FindOrCreateCollection, on the caller's transaction.
base::Result<Collection> FindOrCreateCollectionTx(const base::Context& ctx, const Db& tx,
                                                  const std::string& name, const Bytes& key,
                                                  base::Time created_at);

}  // namespace brendolax::db
