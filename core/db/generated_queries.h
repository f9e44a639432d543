// Every area of generated statements, as one set: Queries derives it, so each operation
// is an operation of Queries and of Db under its statement's name. A new area is listed
// here once.
#pragma once

#include "core/db/grid_queries.h"
#include "core/db/media_lookup_queries.h"
#include "core/db/media_write_queries.h"

namespace brendolax::db {

class GeneratedQueries : public MediaLookupQueries,
                         public MediaWriteQueries,
                         public GridQueries {};

}  // namespace brendolax::db
