// The repository the migration run hands to its code steps: a full repository over the
// handle being migrated, with caches of its own.
#pragma once

#include "core/db/repo/repo.h"

namespace brendolax::db {

using MigrationRepo = Repo;

}  // namespace brendolax::db
