// Two ways of handing the code steps' repository work to a verification: skipped, for a
// library whose record says the work has run once already, and run with its failures
// noted, so that only a verification whose work all succeeded is recorded as done.
#pragma once

#include "core/db/schema/migration.h"

namespace brendolax::db {

// Answers every repair with success and does none.
class SkippedRepairs : public MigrationRepository {
 public:
  base::Result<> BackfillMediaSizes(const base::Context&) override { return base::Ok(); }
  base::Result<> RepairMedia(const MediaRepair&) override { return base::Ok(); }
};

// Runs every repair on `repo` and remembers whether one failed.
class CheckedRepairs : public MigrationRepository {
 public:
  explicit CheckedRepairs(MigrationRepository& repo) : repo_(repo) {}

  base::Result<> BackfillMediaSizes(const base::Context& ctx) override {
    return Noted(repo_.BackfillMediaSizes(ctx));
  }
  base::Result<> RepairMedia(const MediaRepair& repair) override {
    return Noted(repo_.RepairMedia(repair));
  }
  bool failed() const { return failed_; }

 private:
  base::Result<> Noted(base::Result<> result) {
    if (!result) failed_ = true;
    return result;
  }

  MigrationRepository& repo_;
  bool failed_ = false;
};

}  // namespace brendolax::db
