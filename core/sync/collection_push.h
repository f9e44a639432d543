// The push of collection changes: dirty collections are created, updated, deleted or
// left on the service, oldest change first, and then the memberships added and removed
// here go in batches, each batch's rows made clean once the service accepted it.
//
// A collection made here is first looked for on the service (by its key, among the
// records the pull has not seen yet): a creation whose answer was lost made it there
// already, and it is not made a second time. A collection deleted here that never
// reached the service goes only then. An update the service refuses as outdated stays
// dirty: the pull brings the service's version, and the later change of the two wins.
//
// A membership turns clean only while it still holds the state that was sent, so a
// removal made while its addition was on the way stays for the next push. A membership
// whose medium is not uploaded yet (no key, or no service id) waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/api/collection_records.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

// Memberships sent per request.
inline constexpr size_t kMembershipPushBatchSize = 1000;

// A membership a batch sent, in the order of the batch's items.
struct MediaCollectionPair {
  int64_t media_id = 0;
  int64_t collection_id = 0;
};

class CollectionPush {
 public:
  explicit CollectionPush(const SyncServices& services) : s_(services) {}

  base::Result<> Run(const base::Context& ctx);

 private:
  // Creates the collection on the service and stores its service id; a row deleted
  // meanwhile has the collection deleted on the service too.
  base::Result<> CreateRemote(const base::Context& ctx, const db::Collection& row);
  base::Result<> UpdateRemote(const base::Context& ctx, const db::Collection& row);
  base::Result<> PushCollection(const base::Context& ctx, const db::Collection& row);
  // Deletes (or leaves, for a received share) the row's collection on the service, then
  // the row.
  base::Result<> DeleteRemote(const base::Context& ctx, const db::Collection& row);
  base::Result<> PushAdditions(const base::Context& ctx);
  base::Result<> PushRemovals(const base::Context& ctx);
  // The cover's service id, when the row names a cover that has one.
  std::optional<api::ID> Cover(const base::Context& ctx, const db::Collection& row);

  const SyncServices& s_;
};

}  // namespace brendolax::sync
