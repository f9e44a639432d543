// The pull of the collection stream: one page per pull, each collection opened with the
// index key and brought into the local collections (new, changed, deleted), then the
// page's cursor stored. The account's default collection, which the stream carries
// too, is passed over.
//
// A collection no row names by its service id may be one this device created without
// hearing back (the answer to its creation was lost): the row without a service id that
// holds its key is that collection, and settles with it as any other, so the collection
// never comes in a second time.
//
// A collection whose key or name does not open is logged, counted and passed over, so
// that one such record cannot hold the stream for good; any failure to store ends the
// pull before the cursor moves, and the page comes again with the next pull.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/collection_records.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/sync/remote_sync_service.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

inline constexpr std::string_view kRemoteCollectionCursor = "remoteCollectionCursor";

class CollectionPull {
 public:
  CollectionPull(const SyncServices& services, CollectionObserver& observer,
                 const CountProgress& progress)
      : s_(services), observer_(observer), progress_(progress) {}

  base::Result<PullCounts> Run(const base::Context& ctx);
  // Every collection of the stream after the stored cursor that a row without a service
  // id holds the key of settles with that row, and nothing else is stored: so the push
  // learns of creations whose answer was lost before it would send them again.
  base::Result<> SettleLostCreations(const base::Context& ctx);

 private:
  // The record opened with the index key, or the error that it did not open.
  base::Result<std::pair<Collection, crypto::Bytes>> Open(const api::Collection& item,
                                                          const crypto::Bytes& index_key);
  base::Result<> Apply(const base::Context& ctx, const Collection& collection,
                       const crypto::Bytes& key);
  // The row made here, not known on the service yet, that holds `key`.
  std::optional<db::Collection> NewLocalWithKey(const crypto::Bytes& key) const;
  // The service's collection over the row that is it, the later change of it winning.
  base::Result<> Settle(const base::Context& ctx, const db::Collection& local,
                        const Collection& collection);
  // The local id of the medium with the service's cover id.
  base::Result<std::optional<int64_t>> LocalCover(const base::Context& ctx,
                                                  const Collection& collection);

  const SyncServices& s_;
  CollectionObserver& observer_;
  const CountProgress& progress_;
  int64_t created_ = 0;
  std::vector<db::Collection> new_local_;  // as read when the run began
};

}  // namespace brendolax::sync
