// The generated statements run on a runner of the caller's choosing: the logging runner of
// the main handle (Db::Runner()) or a transaction.
#pragma once

#include "core/db/queries/generated_queries.h"
#include "core/db/sql/dbtx.h"

namespace brendolax::db {

class GeneratedOn : public GeneratedQueries {
 public:
  explicit GeneratedOn(const DBTX& runner) : runner_(runner) {}

 private:
  const DBTX& Runner() const override { return runner_; }
  const DBTX& runner_;
};

}  // namespace brendolax::db
