// The repository services the migration steps use, over the handle being migrated: the
// default settings written at construction, and the backfill of media sizes from their
// metadata records. The repository package builds the full repository on the same rules.
#pragma once

#include <mutex>

#include "core/api/metadata_codec.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/db/db.h"
#include "core/db/migration.h"

namespace brendolax::db {

class MigrationRepo : public MigrationRepository {
 public:
  // Writes the default settings that have no value yet; a write that fails (on a new
  // database, before the first step, every one does) is logged and the next is tried.
  MigrationRepo(Db db, base::Logger logger, const api::MetaDataCodec& codec, base::Clock& clock);

  // In one transaction, under the writer lock: every medium without a size and with a
  // metadata record gets the record's file size. Records that do not decode, or that
  // give 0, are skipped; the first failing read or update rolls everything back.
  base::Result<> BackfillMediaSizes(const base::Context& ctx) override;

 private:
  Db db_;
  base::Logger logger_;
  const api::MetaDataCodec& codec_;
  std::mutex writer_;
};

// The repository of `db` with the metadata codec and the system clock.
MigrationRepo NewRepo(Db db, base::Logger logger);

}  // namespace brendolax::db
