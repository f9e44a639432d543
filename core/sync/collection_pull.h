// The pull of the collection stream: one page per pull, each collection opened with the
// index key and brought into the local collections (new, changed, deleted), then the
// page's cursor stored. The account's default collection, which the stream carries
// too, is passed over.
//
// A collection whose key or name does not open is logged, counted and passed over, so
// that one such record cannot hold the stream for good; any failure to store ends the
// pull before the cursor moves, and the page comes again with the next pull.
#pragma once

#include <cstdint>
#include <string_view>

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

 private:
  base::Result<> Apply(const base::Context& ctx, const Collection& collection,
                       const crypto::Bytes& key);
  // The local id of the medium with the service's cover id.
  base::Result<std::optional<int64_t>> LocalCover(const base::Context& ctx,
                                                  const Collection& collection);

  const SyncServices& s_;
  CollectionObserver& observer_;
  const CountProgress& progress_;
  int64_t created_ = 0;
};

}  // namespace brendolax::sync
