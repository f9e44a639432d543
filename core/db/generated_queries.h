// Every area of generated statements, as one set: Queries derives it, so each operation
// is an operation of Queries and of Db under its statement's name. A new area is listed
// here once.
#pragma once

#include "core/db/cache_access_queries.h"
#include "core/db/collection_media_queries.h"
#include "core/db/collection_queries.h"
#include "core/db/face_cluster_exclusion_queries.h"
#include "core/db/grid_queries.h"
#include "core/db/log_queries.h"
#include "core/db/media_lookup_queries.h"
#include "core/db/media_write_queries.h"
#include "core/db/search_label_media_queries.h"
#include "core/db/search_label_queries.h"
#include "core/db/settings_queries.h"
#include "core/db/sync_folder_queries.h"
#include "core/db/user_queries.h"

namespace brendolax::db {

class GeneratedQueries : public MediaLookupQueries,
                         public MediaWriteQueries,
                         public GridQueries,
                         public CollectionQueries,
                         public CollectionMediaQueries,
                         public UserQueries,
                         public SearchLabelQueries,
                         public SearchLabelMediaQueries,
                         public FaceClusterExclusionQueries,
                         public SettingsQueries,
                         public SyncFolderQueries,
                         public LogQueries,
                         public CacheAccessQueries {};

}  // namespace brendolax::db
