// The statements on collection_media: which media belong to which collection, with the
// sync flags of each membership. A membership taken out keeps its row in state 1, dirty
// until the removal is pushed and clean afterwards; a medium is at most once in a
// collection, whatever the state. Deleting the medium or the collection deletes its
// memberships.
//
// Media states as the joins test them: "state < 2" and "state <= 1" keep ignored, queued
// and uploaded media; "state > 0" keeps uploaded, trashed and tombstoned ones.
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

struct AddMediaToCollectionParams {
  int64_t collection_id = 0;
  int64_t media_id = 0;
  base::Time updated_at;

  auto Fields() const { return std::tie(collection_id, media_id, updated_at); }
};

struct RemoveMediaFromCollectionParams {
  base::Time updated_at;
  int64_t collection_id = 0;
  int64_t media_id = 0;

  auto Fields() const { return std::tie(updated_at, collection_id, media_id); }
};

struct SetCollectionMediaStateParams {
  base::Time updated_at;
  int64_t state = 0;
  int64_t media_id = 0;
  int64_t collection_id = 0;

  auto Fields() const { return std::tie(updated_at, state, media_id, collection_id); }
};

struct InsertCollectionMediaRemoteInfoParams {
  int64_t collection_id = 0;
  int64_t media_id = 0;
  int64_t state = 0;
  int64_t version = 0;
  base::Time updated_at;

  auto Fields() const { return std::tie(collection_id, media_id, state, version, updated_at); }
};

struct SetCollectionMediaRemoteInfoParams {
  int64_t state = 0;
  int64_t version = 0;
  base::Time updated_at;
  int64_t collection_id = 0;
  int64_t media_id = 0;

  auto Fields() const { return std::tie(state, version, updated_at, collection_id, media_id); }
};

// The pair with the medium first, as three statements bind it.
struct MediaCollectionPair {
  int64_t media_id = 0;
  int64_t collection_id = 0;

  auto Fields() const { return std::tie(media_id, collection_id); }
};
// The membership's state as the push sent it: a row changed since keeps its mark.
struct ResetCollectionMediaDirtyParams {
  int64_t media_id = 0;
  int64_t collection_id = 0;
  int64_t state = 0;

  auto Fields() const { return std::tie(media_id, collection_id, state); }
};
using DeleteCollectionMediaParams = MediaCollectionPair;

// The pair with the collection first.
struct CollectionMediaPair {
  int64_t collection_id = 0;
  int64_t media_id = 0;

  auto Fields() const { return std::tie(collection_id, media_id); }
};
using FindCollectionMediaByCollectionIdMediaIdParams = CollectionMediaPair;
using GetCollectionMediaParams = CollectionMediaPair;

struct GetCoverMediaIdsParams {
  int64_t collection_id = 0;
  int64_t limit = 0;  // a negative limit: every active member

  auto Fields() const { return std::tie(collection_id, limit); }
};

// A membership to push, with what the push needs to wrap the medium key under the
// collection key and to name the pair at the service. NULL keys read as empty.
struct GetDirtyCollectionMediaRow {
  int64_t media_id = 0;
  int64_t collection_id = 0;
  std::optional<std::string> remote_id;
  int64_t dirty = 0;
  int64_t state = 0;
  base::Time updated_at;
  int64_t version = 0;
  Bytes collection_key;
  std::optional<std::string> collection_remote_id;
  Bytes media_key;
  std::optional<std::string> media_remote_id;

  auto Columns() {
    return std::tie(media_id, collection_id, remote_id, dirty, state, updated_at, version,
                    collection_key, collection_remote_id, media_key, media_remote_id);
  }
};

struct GetAllCoverMediaIdsRow {
  int64_t collection_id = 0;
  int64_t media_id = 0;

  auto Columns() { return std::tie(collection_id, media_id); }
};

struct GetCollectionMediaCountRow {
  int64_t collection_id = 0;
  int64_t media_count = 0;

  auto Columns() { return std::tie(collection_id, media_count); }
};

class CollectionMediaQueries : protected virtual QueryArea {
 public:
  // The membership whatever its state.
  base::Result<CollectionMedium> FindCollectionMediaByCollectionIdMediaId(
      const base::Context& ctx, const FindCollectionMediaByCollectionIdMediaIdParams& arg) const;
  base::Result<CollectionMedium> GetCollectionMedia(const base::Context& ctx,
                                                    const GetCollectionMediaParams& arg) const;
  base::Result<std::vector<CollectionMedium>> DumpCollectionMedia(const base::Context& ctx) const;
  // The collections the medium is an active member of.
  base::Result<std::vector<int64_t>> GetCollectionForMedia(const base::Context& ctx,
                                                           int64_t media_id) const;
  // Dirty memberships of `state` (0 additions, 1 removals) of media on the service,
  // newest change first.
  base::Result<std::vector<GetDirtyCollectionMediaRow>> GetDirtyCollectionMedia(
      const base::Context& ctx, int64_t state) const;

  // Active members of one collection, newest membership first, whatever the medium's
  // state.
  base::Result<std::vector<int64_t>> GetCoverMediaIds(const base::Context& ctx,
                                                      const GetCoverMediaIdsParams& arg) const;
  // Up to four cover candidates per collection, newest membership first, among media
  // neither trashed, tombstoned nor hidden.
  base::Result<std::vector<GetAllCoverMediaIdsRow>> GetAllCoverMediaIds(
      const base::Context& ctx) const;
  // Active members that are neither trashed nor tombstoned, per collection that has any.
  base::Result<std::vector<GetCollectionMediaCountRow>> GetCollectionMediaCount(
      const base::Context& ctx) const;
  base::Result<int64_t> GetCollectionMediaCountForId(const base::Context& ctx,
                                                     int64_t collection_id) const;

  // Fails with the constraint error when the pair is stored in any state.
  base::Result<> AddMediaToCollection(const base::Context& ctx,
                                      const AddMediaToCollectionParams& arg) const;
  base::Result<> SetCollectionMediaState(const base::Context& ctx,
                                         const SetCollectionMediaStateParams& arg) const;
  base::Result<> RemoveMediaFromCollection(const base::Context& ctx,
                                           const RemoveMediaFromCollectionParams& arg) const;
  base::Result<> ResetCollectionMediaDirty(const base::Context& ctx,
                                           const ResetCollectionMediaDirtyParams& arg) const;
  // A membership the service lists, stored clean; returns the row as stored.
  base::Result<CollectionMedium> InsertCollectionMediaRemoteInfo(
      const base::Context& ctx, const InsertCollectionMediaRemoteInfoParams& arg) const;
  base::Result<> SetCollectionMediaRemoteInfo(const base::Context& ctx,
                                              const SetCollectionMediaRemoteInfoParams& arg) const;
  base::Result<> DeleteCollectionMedia(const base::Context& ctx,
                                       const DeleteCollectionMediaParams& arg) const;
  base::Result<> ClearCollectionMedia(const base::Context& ctx) const;
};

}  // namespace brendolax::db
