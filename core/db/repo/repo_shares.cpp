// Collections other accounts shared with this one, their media, and the users who own
// them.
#include "core/db/repo/repo_shares.h"

#include "core/base/format.h"
#include "core/db/repo/recorded_size.h"
#include "core/db/repo/repo_collections.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {

RepoShares::~RepoShares() = default;

base::Result<Collection> RepoShares::InsertReceivedShare(const base::Context& ctx,
                                                         const InsertReceivedShareParams& share) {
  auto lock = WriteLock();
  return q_.InsertReceivedShare(ctx, share);
}

base::Result<> RepoShares::SetReceivedShareInfo(const base::Context& ctx,
                                                const SetReceivedShareInfoParams& info) {
  auto lock = WriteLock();
  return ExpectOneRowUpdated(BX_TRY(q_.SetReceivedShareInfo(ctx, info)), "received share info");
}

base::Result<Medium> RepoShares::InsertReceivedShareMedia(const base::Context& ctx,
                                                          const RemoteMedium& medium,
                                                          int64_t owner_id) {
  auto lock = WriteLock();
  // The insert, the size and the sort order share one transaction, so a failure in any of them
  // leaves no half-filled medium behind.
  return TxR(q_, [&](const Db& tx) -> base::Result<Medium> {
    InsertReceivedShareMediaParams params;
    // The hash is cast to the signed 64-bit integer that SQLite stores: an unsigned value of 2^63
    // or more turns negative but keeps its bits, so 2^64 - 1 is stored as -1. A missing hash stays
    // missing and does not become 0.
    params.remote = {.sha1 = medium.sha1,
                     .xxh3 = medium.xxh3
                                 ? std::optional<int64_t>(static_cast<int64_t>(*medium.xxh3))
                                 : std::nullopt,
                     .file_name = medium.file_name,
                     .ts = CaptureTime(medium.ts),
                     .remote_id = medium.remote_id,
                     .key = medium.key,
                     .meta_data = medium.meta_data,
                     .type = medium.type,
                     .state = medium.state,
                     .updated_at = medium.updated_at,
                     .version = medium.version,
                     .format = medium.format,
                     .liked = medium.liked ? 1 : 0,
                     .hidden = medium.hidden ? 1 : 0};
    params.owner_id = owner_id;
    auto inserted = tx.InsertReceivedShareMedia(ctx, params);
    if (!inserted) {
      return base::Errorf("error inserting received share media: %w", inserted.error());
    }
    // The size is kept here as for every pulled medium: no later repair fills it in.
    auto size = StoreRecordedSize(ctx, tx, inserted->id, medium.meta_data);
    if (!size) return base::Errorf("error setting local size: %w", size.error());
    // The returned record was read at the insert, before the size was stored, so the field is
    // filled in by hand. With no recorded size it stays as inserted.
    if (*size) inserted->local_size = *size;
    // The key is made from the capture time and the row's id, and the id exists only after the
    // insert; that is why the order needs a second statement.
    const int64_t order = SortKey(medium.ts, inserted->id);
    if (auto set = tx.SetSortOrder(ctx, {.sort_order = order, .id = inserted->id}); !set) {
      return base::Errorf("error setting sort order: %w", set.error());
    }
    inserted->sort_order = order;
    return std::move(*inserted);
  });
}

base::Result<User> RepoShares::InsertUser(const base::Context& ctx, int64_t id,
                                          const std::string& first_name,
                                          const std::string& last_name) {
  auto lock = WriteLock();
  User user = BX_TRY(q_.InsertUser(ctx, {id, first_name, last_name}));
  // Reached only when the insert succeeded, so a failed one leaves the cached user as it was.
  user_cache_.Put(user.remote_id, user);
  return user;
}

base::Result<User> RepoShares::FindUser(const base::Context& ctx, int64_t id) {
  // A cached user is returned without a lock or a query.
  if (auto cached = user_cache_.Get(id)) return *cached;
  auto lock = ReadLock();
  // An error, an unknown id included, returns here before the cache is filled. Unlike a setting
  // without a row, a missing user is not cached, so the next call asks the table again.
  User user = BX_TRY(q_.FindUserById(ctx, id));
  user_cache_.Put(user.remote_id, user);
  return user;
}

}  // namespace brendolax::db
