// A migrated library in a temporary folder for the tests of the generated statements, with
// a hand-written insert that stores a Medium exactly as given (its id too, when set),
// so that fixtures do not depend on the statements they test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "core/base/testing/log_capture.h"
#include "core/db/queries/db.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/testing/temp_library.h"

namespace brendolax::db::testing {

class MediaLibrary {
 public:
  MediaLibrary();

  // The main handle: its generated statements are logged.
  const Db& db() const { return db_; }
  // The same handle as its set of generated statements.
  const GeneratedQueries& q() const { return db_; }
  const base::LogCapture& log() const { return log_; }
  // The database file, for a connection of another client.
  std::string path() const { return library_.path(); }

  // Stores every column of `m` (the id only when it is not 0) and returns the row id.
  int64_t Insert(const Medium& m) const;
  std::vector<int64_t> Insert(std::initializer_list<Medium> media) const;

  // The stored row of `id`, and every stored row by id, read with hand-written
  // statements.
  Medium Stored(int64_t id) const;
  std::map<int64_t, Medium> All() const;

 private:
  base::LogCapture log_;
  TempLibrary library_;
  Db db_;
};

// The ids of `rows` (media or any row record with an id), in their order.
template <class Row>
std::vector<int64_t> Ids(const std::vector<Row>& rows) {
  std::vector<int64_t> ids;
  for (const Row& row : rows) ids.push_back(row.id);
  return ids;
}

}  // namespace brendolax::db::testing
