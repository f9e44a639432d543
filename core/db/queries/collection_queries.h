// The statements on collection: the account's own albums, the collections the service
// made for an ad hoc share, and the collections other accounts shared with this one
// (received shares). Three reads join user for the owner's names.
//
// dirty is 1 while a local change waits for the next push (a new collection, a new name
// or cover, a deletion); state 1 marks a collection deleted here whose deletion the push
// still has to send. Local edits mark a row dirty; what comes from the service stores it
// clean. Updates and deletes whose id or guard matches no row change nothing and succeed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/records.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct InsertLocalCollectionParams {
  std::string name;
  base::Time updated_at;
  Bytes key;

  auto Fields() const { return std::tie(name, updated_at, key); }
};

struct InsertRemoteCollectionParams {
  std::string name;
  std::optional<std::string> remote_id;
  std::optional<int64_t> cover_media_id;
  Bytes key;
  base::Time updated_at;
  int64_t version = 0;
  bool is_adhoc = false;

  auto Fields() const {
    return std::tie(name, remote_id, cover_media_id, key, updated_at, version, is_adhoc);
  }
};

// A received share: the collection as the service gives it, then the share.
struct InsertReceivedShareParams {
  InsertRemoteCollectionParams collection;
  std::optional<int64_t> owner_id;    // the sharing account; its user row must exist
  std::optional<int64_t> permission;  // 1 may add media and set the cover, 0 view only
  std::optional<std::string> share_id;
  std::optional<std::string> share_link;

  auto Fields() const {
    return std::tuple_cat(collection.Fields(),
                          std::tie(owner_id, permission, share_id, share_link));
  }
};

struct SetRemoteCollectionInfoParams {
  std::string name;
  std::optional<int64_t> cover_media_id;
  base::Time updated_at;
  int64_t version = 0;
  std::optional<std::string> remote_id;
  int64_t id = 0;

  auto Fields() const { return std::tie(name, cover_media_id, updated_at, version, remote_id, id); }
};

// A local change kept against the service's version: it goes with the next push.
struct KeepCollectionEditParams {
  base::Time updated_at;
  int64_t version = 0;
  std::optional<std::string> remote_id;
  int64_t id = 0;

  auto Fields() const { return std::tie(updated_at, version, remote_id, id); }
};

struct SetReceivedShareInfoParams {
  std::string name;
  std::optional<int64_t> cover_media_id;
  base::Time updated_at;
  int64_t version = 0;
  std::optional<std::string> remote_id;
  std::optional<int64_t> permission;
  int64_t id = 0;

  auto Fields() const {
    return std::tie(name, cover_media_id, updated_at, version, remote_id, permission, id);
  }
};

// A deletion made here, stamped with the time it was made.
struct DeleteRemoteCollectionParams {
  base::Time updated_at;
  int64_t id = 0;

  auto Fields() const { return std::tie(updated_at, id); }
};

struct UpdateCollectionNameParams {
  std::string name;
  base::Time updated_at;
  int64_t id = 0;

  auto Fields() const { return std::tie(name, updated_at, id); }
};

struct UpdateCollectionCoverParams {
  std::optional<int64_t> cover_media_id;
  base::Time updated_at;
  int64_t id = 0;

  auto Fields() const { return std::tie(cover_media_id, updated_at, id); }
};

struct UpdateCollectionCoverRemoteParams {
  std::optional<int64_t> cover_media_id;
  int64_t id = 0;

  auto Fields() const { return std::tie(cover_media_id, id); }
};

struct SetCollectionShareLinkParams {
  std::optional<std::string> share_link;
  int64_t id = 0;

  auto Fields() const { return std::tie(share_link, id); }
};

// A collection with its owner's names; both absent when the collection has no owner or
// the owner has no user row.
struct CollectionWithOwnerRow {
  Collection collection;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;

  auto Columns() { return std::tuple_cat(collection.Columns(), std::tie(first_name, last_name)); }
};
using GetCollectionByIdRow = CollectionWithOwnerRow;
using GetCollectionsRow = CollectionWithOwnerRow;
using GetWritableCollectionsRow = CollectionWithOwnerRow;

class CollectionQueries : protected virtual QueryArea {
 public:
  base::Result<Collection> FindCollectionById(const base::Context& ctx, int64_t id) const;
  // An absent remote id matches no row.
  base::Result<Collection> FindCollectionByRemoteId(
      const base::Context& ctx, const std::optional<std::string>& remote_id) const;
  // Rows of any state and kind whose name equals `name`, folding ASCII letters only.
  base::Result<std::vector<Collection>> FindCollectionByName(const base::Context& ctx,
                                                             const std::string& name) const;
  // What the next push sends (creations, changes, deletions), oldest change first.
  base::Result<std::vector<Collection>> GetDirtyCollections(const base::Context& ctx) const;
  base::Result<std::vector<Collection>> GetNewLocalCollections(const base::Context& ctx) const;
  base::Result<std::vector<Collection>> DumpCollections(const base::Context& ctx) const;

  base::Result<GetCollectionByIdRow> GetCollectionById(const base::Context& ctx, int64_t id) const;
  // Active collections that are not ad hoc, received shares included, highest id first.
  base::Result<std::vector<GetCollectionsRow>> GetCollections(const base::Context& ctx) const;
  // As GetCollections, without the received shares this account may not add to.
  base::Result<std::vector<GetWritableCollectionsRow>> GetWritableCollections(
      const base::Context& ctx) const;

  // The inserts return the row as stored.
  base::Result<Collection> InsertLocalCollection(const base::Context& ctx,
                                                 const InsertLocalCollectionParams& arg) const;
  base::Result<Collection> InsertRemoteCollection(const base::Context& ctx,
                                                  const InsertRemoteCollectionParams& arg) const;
  base::Result<Collection> InsertReceivedShare(const base::Context& ctx,
                                               const InsertReceivedShareParams& arg) const;

  // The service's view of a collection; stores it clean and returns the rows changed.
  base::Result<int64_t> SetRemoteCollectionInfo(const base::Context& ctx,
                                                const SetRemoteCollectionInfoParams& arg) const;
  // The service's id, version and time over a row whose local change stays, dirty.
  base::Result<int64_t> KeepCollectionEdit(const base::Context& ctx,
                                           const KeepCollectionEditParams& arg) const;
  base::Result<int64_t> SetReceivedShareInfo(const base::Context& ctx,
                                             const SetReceivedShareInfoParams& arg) const;
  // Own collections only.
  base::Result<> UpdateCollectionName(const base::Context& ctx,
                                      const UpdateCollectionNameParams& arg) const;
  // Own collections and received shares with permission 1 only.
  base::Result<> UpdateCollectionCover(const base::Context& ctx,
                                       const UpdateCollectionCoverParams& arg) const;
  // The cover as the service knows it; the flags stay.
  base::Result<> UpdateCollectionCoverRemote(const base::Context& ctx,
                                             const UpdateCollectionCoverRemoteParams& arg) const;
  // Clean collections on the service covered by the medium become dirty, so that the
  // push sends the cover once the medium is uploaded.
  base::Result<> MarkCollectionsDirtyByCoverMedia(
      const base::Context& ctx, const std::optional<int64_t>& cover_media_id) const;
  base::Result<> SetCollectionShareLink(const base::Context& ctx,
                                        const SetCollectionShareLinkParams& arg) const;
  // Marks the collection for deletion on the service.
  base::Result<> DeleteRemoteCollection(const base::Context& ctx,
                                        const DeleteRemoteCollectionParams& arg) const;
  // Removes the row and, through the foreign keys, its memberships.
  base::Result<> DeleteLocalCollection(const base::Context& ctx, int64_t id) const;
  base::Result<> ClearLocalCollections(const base::Context& ctx) const;
};

}  // namespace brendolax::db
