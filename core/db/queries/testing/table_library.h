// A migrated library for the tests of the statements on the tables beside media: the
// media fixture with hand-written SQL to build rows and count them, so that fixtures
// do not depend on the statements they test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/db/queries/testing/media_library.h"

namespace brendolax::db::testing {

class TableLibrary : public MediaLibrary {
 public:
  // Runs hand-written SQL; the test fails when it does.
  template <class... T>
  void Exec(std::string_view sql, const T&... args) const {
    auto done = db().ExecContext(base::Context::Background(), sql, args...);
    if (!done) ADD_FAILURE() << done.error().Message() << " in " << sql;
  }

  int64_t Count(std::string_view table) const;
};

// The id fields of `rows`, in their order.
template <class Row>
std::vector<int64_t> IdsOf(const std::vector<Row>& rows) {
  std::vector<int64_t> ids;
  for (const Row& r : rows) ids.push_back(r.id);
  return ids;
}

}  // namespace brendolax::db::testing
