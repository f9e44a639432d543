// The library's operations on one core: the media actions, the reads, the
// metadata edits and the search filters, over the core's parts. A medium taken
// off the upload queue leaves the upload screen once the host has named it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "core/app/core.h"
#include "core/library/bulk_trash.h"
#include "core/library/media_actions.h"
#include "core/library/media_reads.h"
#include "core/library/metadata_edits.h"
#include "core/library/parts.h"
#include "core/library/search_filters.h"

namespace brendolax::facade {

class LibraryArea {
 public:
  explicit LibraryArea(app::Core &core);

  library::MediaActions &actions() { return actions_; }
  library::MediaReads &reads() { return reads_; }
  library::MetadataEdits &edits() { return edits_; }
  library::SearchFilters &filters() { return filters_; }
  library::BulkTrash &bulk_trash() { return bulk_trash_; }

  // Where a medium taken off the upload queue is taken off the screen; none
  // until set.
  void SetUploadQueueRemoval(std::function<void(int64_t id)> remove);

 private:
  void RemoveFromUploadQueue(int64_t id);

  std::mutex mu_;  // guards remove_
  std::function<void(int64_t)> remove_;
  library::Parts parts_;
  library::MediaActions actions_;
  library::MediaReads reads_;
  library::MetadataEdits edits_;
  library::SearchFilters filters_;
  library::BulkTrash bulk_trash_;
};

}  // namespace brendolax::facade
