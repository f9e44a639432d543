// A migration repository for tests that counts the size backfills it is asked for and
// answers each with a chosen result.
#pragma once

#include "core/db/migration.h"

namespace brendolax::db::testing {

class CountingRepository : public MigrationRepository {
 public:
  base::Result<> BackfillMediaSizes(const base::Context&) override {
    ++backfills;
    return backfill_result;
  }

  int backfills = 0;
  base::Result<> backfill_result;
};

}  // namespace brendolax::db::testing
