// Matchers for the results of statements that must fail in a given way.
//
//   EXPECT_THAT(q.SetSetting(ctx, {"k", "v"}), FailsWithCode(SQLITE_CONSTRAINT_PRIMARYKEY));
//   EXPECT_THAT(q.GetSetting(ctx, "missing"), FailsWithNoRows());
#pragma once

#include <gmock/gmock.h>

#include "core/db/sql/sql_error.h"

namespace brendolax::db::testing {

// A failure that SQLite reported with this extended result code.
MATCHER_P(FailsWithCode, code, "fails with SQLite code " + ::testing::PrintToString(code)) {
  if (arg) {
    *result_listener << "succeeded";
    return false;
  }
  const SqliteError* sqlite = arg.error().template As<SqliteError>();
  *result_listener << "failed with \"" << arg.error().Message() << "\"";
  if (sqlite == nullptr) return false;
  *result_listener << ", code " << sqlite->extended_code;
  return sqlite->extended_code == code;
}

// A one-row read that found no row.
MATCHER(FailsWithNoRows, "fails with the no-rows error") {
  if (arg) {
    *result_listener << "succeeded";
    return false;
  }
  *result_listener << "failed with \"" << arg.error().Message() << "\"";
  return arg.error().Is(ErrNoRows());
}

}  // namespace brendolax::db::testing
