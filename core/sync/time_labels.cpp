#include "core/sync/time_labels.h"

#include "core/base/format.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::sync {

namespace {

// The whole seconds at the same offset write the same text; only other pairs are written
// out to compare.
bool SameText(const base::Time& a, const base::Time& b) {
  if (a.Unix() == b.Unix() && a.OffsetSeconds() == b.OffsetSeconds()) return true;
  return a.FormatRFC3339(0) == b.FormatRFC3339(0);
}

}  // namespace

base::Result<> RefreshTimeLabels(const base::Context& ctx, const SyncServices& s,
                                 const db::Medium& row, const base::Time& recorded) {
  if (row.ts && SameText(*row.ts, recorded)) return base::Ok();
  if (auto purged = s.repo->PurgeTimeTagsForMedium(ctx, row.id); !purged) {
    return base::Errorf("could not remove the time labels of medium %d: %w", row.id,
                        purged.error());
  }
  db::Medium dated = row;
  dated.ts = db::CaptureTime(recorded);
  return s.index->TimeIndexMediaItem(ctx, dated);
}

}  // namespace brendolax::sync
