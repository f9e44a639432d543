// The push of local media edits (state, liked and hidden flags, metadata record, capture
// time) in batches, and the conflict rule for the media the service reports back: the
// later change wins, a local edit by staying dirty with the service's version so that
// the next push sends it again.
//
// Every write of the settlement is a compare-and-set in the store: an edit made while
// a batch was on its way keeps its values and its dirty mark. A batch that fails in any
// way (a status, a time-out, a lost connection) writes nothing, so its edits go again.
#pragma once

#include <span>

#include "core/api/media_records.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/medium.h"
#include "core/sync/remote_sync_service.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

// Media edits sent per request.
inline constexpr size_t kMediaPushBatchSize = 1000;

class MediaPush {
 public:
  MediaPush(const SyncServices& services, MediaObserver* observer)
      : s_(services), observer_(observer) {}

  base::Result<> Run(const base::Context& ctx);
  // Settles the batch `batch` against the conflicts the service listed for it.
  base::Result<> Resolve(const base::Context& ctx, std::span<const db::Medium> batch,
                         const api::PushMediaConflictResponse& conflicts);

 private:
  // The service's values over the row; false when the row changed since it was read.
  base::Result<bool> TakeService(const base::Context& ctx, const db::Medium& row,
                                 const api::Media& service);

  const SyncServices& s_;
  MediaObserver* observer_;
};

}  // namespace brendolax::sync
