/*
 * Counts a table's rows for assertions. The name is joined into the SQL because an identifier
 * cannot be a bound parameter.
 */
#include "core/db/queries/testing/table_library.h"

#include <gtest/gtest.h>

#include <string>

namespace brendolax::db::testing {

int64_t TableLibrary::Count(std::string_view table) const {
  // Stays -1 if the read fails, unlike an empty table's 0.
  int64_t n = -1;
  auto read = db().QueryRowContext(base::Context::Background(),
                                   "SELECT COUNT(*) FROM " + std::string(table))
                  .Scan(n);
  if (!read) ADD_FAILURE() << read.error().Message();
  return n;
}

}  // namespace brendolax::db::testing
