// A migration repository for tests that counts the size backfills and media repairs it
// is asked for and answers each backfill with a chosen result.
#pragma once

#include "core/db/schema/migration.h"

namespace brendolax::db::testing {

class CountingRepository : public MigrationRepository {
 public:
  base::Result<> BackfillMediaSizes(const base::Context&) override {
    ++backfills;
    return backfill_result;
  }

  // Counts the repairs without running them: the tests' libraries need none.
  base::Result<> RepairMedia(const MediaRepair&) override {
    ++repairs;
    return base::Ok();
  }

  int backfills = 0;
  int repairs = 0;
  base::Result<> backfill_result;
};

}  // namespace brendolax::db::testing
