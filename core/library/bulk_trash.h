// Acts on the whole library as the service holds it, page by page of its media
// feed, without the local database: every medium into the service's trash, or
// the service's trash emptied. The local rows follow at the next pull.
#pragma once

#include <cstdint>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/library/library_services.h"

namespace brendolax::library {

// Media of one page of the feed, and so of one request.
inline constexpr int32_t kBulkTrashPageSize = 1000;

// How many media a bulk request sent, and the failure that ended the walk early
// (the pages sent before it stay sent).
struct BulkTrashResult {
  int64_t sent = 0;
  base::Result<> status;
};

class BulkTrash {
 public:
  explicit BulkTrash(const LibraryServices &parts) : parts_(parts) {}

  // Sends every medium of the feed, whatever its status, to the trash request.
  BulkTrashResult TrashAll(const base::Context &ctx);
  // Sends the media the service holds in its trash to the empty-trash request;
  // pages without any send nothing.
  BulkTrashResult EmptyTrashSync(const base::Context &ctx);

 private:
  template <class Send>
  BulkTrashResult Walk(const base::Context &ctx, bool only_trashed, Send send);

  LibraryServices parts_;
};

}  // namespace brendolax::library
