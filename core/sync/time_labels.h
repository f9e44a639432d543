// The time labels of a medium follow its capture time: when the stored time and the one
// in its metadata record differ, as RFC 3339 text with whole seconds and the zone's
// offset (the same instant in another zone differs: its date labels may too), the old
// labels go and the time indexer labels the medium again.
#pragma once

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/medium.h"
#include "core/sync/sync_services.h"

namespace brendolax::sync {

// Indexes the row with the record's time when they differ or the row has none.
base::Result<> RefreshTimeLabels(const base::Context& ctx, const SyncServices& s,
                                 const db::Medium& row, const base::Time& recorded);

}  // namespace brendolax::sync
