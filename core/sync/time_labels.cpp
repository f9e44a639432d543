#include "core/sync/time_labels.h"

#include "core/base/format.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::sync {

base::Result<> RefreshTimeLabels(const base::Context& ctx, const SyncServices& s, db::Medium& row,
                                 const base::Time& recorded) {
  if (row.ts && row.ts->FormatRFC3339(0) == recorded.FormatRFC3339(0)) return base::Ok();
  row.ts = db::CaptureTime(recorded);
  if (auto purged = s.repo->PurgeTimeTagsForMedium(ctx, row.id); !purged) {
    return base::Errorf("could not remove the time labels of medium %d: %w", row.id,
                        purged.error());
  }
  return s.index->TimeIndexMediaItem(ctx, row);
}

}  // namespace brendolax::sync
