/*
 * Walks the service's media feed one page at a time and passes the chosen ids of each page to the
 * given request before the next page is fetched. Both public operations are this walk with a
 * different filter and request. A failed fetch or request ends it, and the result then carries the
 * error beside the count sent so far.
 */
#include "core/library/bulk_trash.h"

namespace brendolax::library {

template <class Send>
BulkTrashResult BulkTrash::Walk(const base::Context &ctx, bool only_trashed, Send send) {
  BulkTrashResult result;
  api::PageRequest page{.count = kBulkTrashPageSize};
  for (;;) {
    auto feed = parts_.api.SyncMedia(ctx, page);
    if (!feed) {
      result.status = std::move(feed).error();
      return result;
    }
    // An empty page ends the walk even when it says more follow.
    if (feed->result.empty()) return result;
    api::TrashMediasRequest request;
    for (const api::MediaWithKey &item : feed->result) {
      const auto &fields = item.media.default_fields;
      if (only_trashed && fields.status != api::MediaStatus::kTrashed) continue;
      request.media_ids.push_back(fields.id);
    }
    if (!request.media_ids.empty()) {
      if (auto sent = send(request); !sent) {
        result.status = std::move(sent).error();
        return result;
      }
      // Counted only after the request succeeded, so a failed page adds nothing.
      result.sent += static_cast<int64_t>(request.media_ids.size());
    }
    if (!feed->has_next) return result;
    page.cursor = feed->next_cursor;
  }
}

BulkTrashResult BulkTrash::TrashAll(const base::Context &ctx) {
  return Walk(ctx, false,
              [&](const api::TrashMediasRequest &r) { return parts_.api.TrashMedias(ctx, r); });
}

BulkTrashResult BulkTrash::EmptyTrashSync(const base::Context &ctx) {
  return Walk(ctx, true,
              [&](const api::TrashMediasRequest &r) { return parts_.api.EmptyTrash(ctx, r); });
}

}  // namespace brendolax::library
