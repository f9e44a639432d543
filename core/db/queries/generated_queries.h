// Every area of generated statements, as one set: Queries derives it, so each operation
// is an operation of Queries and of Db under its statement's name. A new area is listed
// here once.
#pragma once

#include "core/db/queries/cache_access_queries.h"
#include "core/db/queries/collection_media_queries.h"
#include "core/db/queries/collection_queries.h"
#include "core/db/queries/face_cluster_exclusion_queries.h"
#include "core/db/queries/grid_queries.h"
#include "core/db/queries/log_queries.h"
#include "core/db/queries/media_lookup_queries.h"
#include "core/db/queries/media_push_queries.h"
#include "core/db/queries/media_write_queries.h"
#include "core/db/queries/search_label_media_queries.h"
#include "core/db/queries/search_label_queries.h"
#include "core/db/queries/settings_queries.h"
#include "core/db/queries/sync_folder_queries.h"
#include "core/db/queries/user_queries.h"

namespace brendolax::db {

class GeneratedQueries : public MediaLookupQueries,
                         public MediaWriteQueries,
                         public MediaPushQueries,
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
