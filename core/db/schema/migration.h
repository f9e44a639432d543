// One schema step of the library database, or the record of one that was applied.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"

namespace brendolax::db {

// What a step's function works through: the step's transaction while the step is
// applied, a recorder that executes nothing while the records are verified.
class Transaction {
 public:
  virtual ~Transaction() = default;
  // A statement of the step: recorded in the step's hash, and executed when applying.
  virtual base::Result<> Exec(std::string_view statement) = 0;
  // A repair the step needs on some databases before its recorded statements: executed
  // when applying, in the same transaction, but not part of the hash, so that the
  // records of databases that did not need it stay valid.
  virtual base::Result<> Repair(std::string_view statement) = 0;
};

class GeneratedQueries;

// Repair work on media rows: runs on the repository's own statements, outside the step's
// transaction, which has written nothing yet when a step's code runs.
using MediaRepair = std::function<base::Result<>(const GeneratedQueries&, const base::Logger&)>;

// What the steps that run code need of the repository.
class MigrationRepository {
 public:
  virtual ~MigrationRepository() = default;
  // Fills missing media sizes from the media's metadata records.
  virtual base::Result<> BackfillMediaSizes(const base::Context& ctx) = 0;
  // Runs `repair` on the repository's statements, with nothing else using them.
  virtual base::Result<> RepairMedia(const MediaRepair& repair) = 0;
};

using MigrationCode = std::function<base::Result<>(Transaction&, MigrationRepository&)>;

struct Migration {
  std::string name;
  MigrationCode code;     // set in a supplied step
  std::string timestamp;  // set in a record read back (and never used)
  int64_t idx = 0;        // the recorded number
  // The recorded hash; in a supplied step, the one every library records for it (empty:
  // the hash of what its function passes to Exec).
  std::string hash;
};

}  // namespace brendolax::db
