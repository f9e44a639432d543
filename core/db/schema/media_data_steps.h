// The data work of the schema steps that repair media rows. The steps run it through the
// repository's handle at every start (verification calls each recorded step again), so
// it must be cheap and change nothing on a library that needs no repair: each reads its
// rows once and writes only the rows that are wrong. Every update is its own statement,
// committed as it runs and logged like any statement outside a transaction; a failing
// read or update ends the work with its error, and the updates made before it stay.
#pragma once

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/queries/generated_queries.h"

namespace brendolax::db {

// "Migrate missing sort order for imported media": media with a capture time whose sort
// key carries no id get the key of their time and id.
base::Result<> MigrateMissingSortOrder(const GeneratedQueries& db);

// "Extract xxh3 from metadata for items with null xxh3": uploaded and trashed media
// without an xxh3 get the hash their metadata record carries. A record that does not
// decode is logged at WARN and skipped; one without the hash is left alone.
base::Result<> ExtractXxh3FromMetadata(const GeneratedQueries& db, const base::Logger& logger);

// "Backfill sort order for items with incorrect or missing values": every medium with a
// capture time whose sort key differs from that of its time and id gets it.
base::Result<> BackfillSortOrder(const GeneratedQueries& db);

}  // namespace brendolax::db
