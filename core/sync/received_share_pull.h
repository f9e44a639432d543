// The pull of the received shares: the share stream brings the collections other
// accounts share with this one (new, changed, ended), the media stream the media in
// them and their memberships, each page by page to its end under its own cursor. A new
// share takes the link the accept flow left for it; a cover that is not local yet is
// set once the media stream has brought it.
//
// A share whose key or name does not open, like a medium that does not open or decode,
// is logged, counted and passed over. A page's cursor is stored once the whole page is
// handled, so a page whose handling failed comes again whole. One run of the two
// streams at a time (the sync and the accept flow may both run them): the caller holds
// the service's share lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string_view>

#include "core/api/id.h"
#include "core/api/share_records.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/sync/collection_records.h"
#include "core/sync/remote_sync_service.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

inline constexpr std::string_view kRemoteShareCursor = "remoteShareCursor";
inline constexpr std::string_view kRemoteShareMediaCursor = "remoteShareMediaCursor";

class ReceivedSharePull {
 public:
  ReceivedSharePull(const SyncServices& services, RemoteSyncService& service,
                    CollectionObserver& observer)
      : s_(services), service_(service), observer_(observer) {}

  // The share stream; `progress` (may be empty) hears the shares handled so far.
  base::Result<PullCounts> PullShares(const base::Context& ctx, const CountProgress& progress);
  // The media stream, then the covers the share stream could not set; `progress` (may be
  // empty) hears the records received so far.
  base::Result<PullCounts> PullMedia(const base::Context& ctx, const CountProgress& progress);

 private:
  base::Result<> ApplyShare(const base::Context& ctx, const ReceivedShare& share,
                            const crypto::Bytes& key);
  base::Result<> InsertShare(const base::Context& ctx, const ReceivedShare& share,
                             const crypto::Bytes& key);
  base::Result<> ApplyMedium(const base::Context& ctx, const api::ReceivedShareMediaItem& item,
                             PullCounts& counts);
  // The medium inserted from the item; nothing, after logging, when it cannot be.
  base::Result<std::optional<db::Medium>> InsertMedium(const base::Context& ctx,
                                                       const db::Collection& collection,
                                                       const api::ReceivedShareMediaItem& item,
                                                       PullCounts& counts);
  void RemoveForeignMedium(const base::Context& ctx, const db::Medium& medium);
  base::Result<> WriteCreator(const base::Context& ctx, const api::User& user);
  void SetCovers(const base::Context& ctx);

  const SyncServices& s_;
  RemoteSyncService& service_;
  CollectionObserver& observer_;
  // Collections whose cover medium is not local yet: local id to the cover's service id.
  std::map<int64_t, api::ID> covers_;
  // Creators already written by the running stream.
  std::set<int64_t> creators_;
  std::optional<std::string> account_id_;
};

}  // namespace brendolax::sync
