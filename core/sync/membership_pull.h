// The pull of the membership stream, page by page to its end under its cursor: each
// membership brought into the local memberships, the account's default collection
// passed over.
//
// Memberships arrive as the service records them, while the media stream and the
// collection stream (one page a pull) may not have brought their medium or collection
// yet. Such a membership waits, kept in a setting with the page's cursor, and is
// applied by a later pull that finds both; one still missing after
// kMembershipWaitPulls later pulls is logged and given up. A pulled removal is stored
// clean: sending it back could undo an addition made since on another device.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>

#include "core/api/collection_records.h"
#include "core/api/wire_fields.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/sync/remote_sync_service.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

inline constexpr std::string_view kRemoteCollectionMediaCursor = "remoteCollectionMediaCursor";
// The memberships that wait for their medium or collection, as a JSON list.
inline constexpr std::string_view kWaitingCollectionMedia = "waitingCollectionMedia";
inline constexpr int32_t kMembershipWaitPulls = 10;

// A membership of the stream waiting for its medium or collection.
struct WaitingMembership {
  api::CollectionMedia membership;
  int32_t pulls = 0;  // later pulls that still did not find both

  static constexpr auto Fields() {
    return std::tuple{api::wire::Embed(&WaitingMembership::membership),
                      api::wire::Key("pulls", &WaitingMembership::pulls)};
  }
};

class MembershipPull {
 public:
  MembershipPull(const SyncServices& services, CollectionObserver& observer,
                 const CountProgress& progress)
      : s_(services), observer_(observer), progress_(progress) {}

  // The memberships received.
  base::Result<int64_t> Run(const base::Context& ctx);

 private:
  using Key = std::pair<int64_t, int64_t>;  // collection and medium service ids

  // False when the medium or the collection is not local.
  base::Result<bool> Apply(const base::Context& ctx, const api::CollectionMedia& membership);
  base::Result<> ApplyReceived(const base::Context& ctx, const api::CollectionMedia& membership);
  // The waiting memberships tried again, before the stream.
  base::Result<> RetryWaiting(const base::Context& ctx);
  void LoadWaiting(const base::Context& ctx);
  base::Result<> StoreWaiting(const base::Context& ctx);

  const SyncServices& s_;
  CollectionObserver& observer_;
  const CountProgress& progress_;
  std::map<Key, WaitingMembership> waiting_;
  bool waiting_changed_ = false;
};

}  // namespace brendolax::sync
