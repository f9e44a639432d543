/*
 * Removes or detaches library rows by local reference, choosing by whether the row has a
 * remote_id.
 */
#include "core/intake/local_media_removal.h"

#include <string_view>

#include "core/base/format.h"
#include "core/intake/joined_list.h"

namespace brendolax::intake {

base::Result<> LocalMediaRemoval::RemoveLocalMediaItems(const base::Context& ctx,
                                                        const std::string& joined) {
  logger_.Debug("called RemoveLocalMediaItems", "size", joined.size());
  // Empty pieces count: "a||||||b" gives "a", "" and "b", so the empty reference is handled too.
  for (const std::string& reference : SplitJoinedList(joined)) {
    const std::optional<db::Medium> row = repo_->FindMediaByLocalReference(ctx, reference);
    // A reference without a row takes the other branch as well.
    if (row && row->remote_id) {
      if (auto cleared = repo_->SetMediaLocalReferenceById(ctx, row->id, std::nullopt); !cleared) {
        return base::Errorf("clear stale local reference: %w", cleared.error());
      }
      hub_.ReloadGrid();
    } else if (auto deleted = repo_->DeleteNotImported(ctx, std::span(&reference, 1)); !deleted) {
      logger_.Error("failed to delete local item from DB", "err", deleted.error());
      return deleted;
    }
  }
  return base::Ok();
}

base::Result<> LocalMediaRemoval::RemoveLocalMediaByReference(const base::Context& ctx,
                                                              const std::string& local_reference) {
  const std::optional<db::Medium> row = repo_->FindMediaByLocalReference(ctx, local_reference);
  if (!row) return base::Ok();
  // Unlike the joined call, this deletes the row even when it has a remote_id.
  if (auto deleted = repo_->DeleteMedia(ctx, row->id); !deleted) {
    logger_.Error("failed to delete media", "err", deleted.error().Message());
    return deleted;
  }
  return base::Ok();
}

}  // namespace brendolax::intake
