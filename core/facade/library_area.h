// The library's operations on one core: the media actions, the reads, the
// metadata edits, the details panel, the media addresses, the search filters
// and categories, and the person edits, over the core's services. A medium taken
// off the upload queue leaves the upload screen once the host has named it.
#pragma once

#include "core/app/cache_queue.h"
#include "core/app/components.h"
#include "core/app/runs.h"
#include "core/intake/upload_screens.h"
#include "core/library/bulk_trash.h"
#include "core/library/library_services.h"
#include "core/library/media_actions.h"
#include "core/library/media_addresses.h"
#include "core/library/media_reads.h"
#include "core/library/media_services.h"
#include "core/library/medium_details.h"
#include "core/library/metadata_edits.h"
#include "core/library/person_edits.h"
#include "core/library/search_categories.h"
#include "core/library/search_filters.h"
#include "core/library/search_sample_caches.h"

namespace brendolax::facade {

class LibraryArea {
 public:
  // `samples` are the core's one set of search sample caches and `upload` the
  // intake's holder of the upload screen; both outlive the area. `start_index`
  // starts the core's index task.
  LibraryArea(const app::Components &components, app::Runs &runs, app::CacheQueue &cache,
              const library::SearchSampleCaches &samples,
              library::MediumDetails::StartIndex start_index, const intake::UploadScreens &upload);

  library::MediaActions &actions() { return actions_; }
  library::MediaReads &reads() { return reads_; }
  library::MetadataEdits &edits() { return edits_; }
  library::SearchFilters &filters() { return filters_; }
  library::BulkTrash &bulk_trash() { return bulk_trash_; }
  library::MediumDetails &details() { return details_; }
  library::MediaAddresses &addresses() { return addresses_; }
  library::SearchCategories &search_categories() { return search_categories_; }
  library::PersonEdits &persons() { return persons_; }

 private:
  library::LibraryServices parts_;
  library::MediaActions actions_;
  library::MediaReads reads_;
  library::MetadataEdits edits_;
  library::SearchFilters filters_;
  library::BulkTrash bulk_trash_;
  library::MediaServices media_;
  library::MediumDetails details_;
  library::MediaAddresses addresses_;
  library::SearchCategories search_categories_;  // after the addresses of its faces
  library::PersonEdits persons_;
};

}  // namespace brendolax::facade
