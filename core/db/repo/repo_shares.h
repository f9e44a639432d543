// The received-shares area of the repository: shared collections and their media, and
// the users who own them, cached.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/collection_queries.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/repo_remote_media.h"

namespace brendolax::db {

class RepoShares : public virtual RepoCore {
 public:
  // Stored with received_share 1 and dirty 0.
  base::Result<Collection> InsertReceivedShare(const base::Context& ctx,
                                               const InsertReceivedShareParams& share);
  // "expected 1 row got %d when updating received share info" unless one row changed.
  base::Result<> SetReceivedShareInfo(const base::Context& ctx,
                                      const SetReceivedShareInfoParams& info);
  // A medium of a received share with its sort key, in one transaction: "error inserting
  // received share media: %w", "error setting sort order: %w".
  base::Result<Medium> InsertReceivedShareMedia(const base::Context& ctx,
                                                const RemoteMedium& medium, int64_t owner_id);
  // Inserts or renames the user and caches the stored row.
  base::Result<User> InsertUser(const base::Context& ctx, int64_t id, const std::string& first_name,
                                const std::string& last_name);
  // From the cache without any lock when it can; else read and cached.
  base::Result<User> FindUser(const base::Context& ctx, int64_t id);

 protected:
  ~RepoShares() override = 0;
};

}  // namespace brendolax::db
