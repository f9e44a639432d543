/*
 * Builds a small label database that the tests can address by fixed ids. The constructor stores
 * four media, fourteen labels and nine relations with literal SQL on top of the migrated schema.
 * Label() and Relation() then read single rows back by key, so a test can run a generated
 * statement and compare what is really stored.
 */
#include "core/db/queries/testing/search_label_library.h"

#include <gtest/gtest.h>

namespace brendolax::db::testing {

// Tests rely on these rows by number, so changing one means checking the table in the header and
// the tests that use it.
SearchLabelLibrary::SearchLabelLibrary() {
  // Ids are given explicitly because Insert() stores an id only when it is not 0.
  Insert({{.id = 1, .local_reference = "l1", .meta_data = MetaData(), .state = 1},
          {.id = 2, .state = 1},
          {.id = 3, .state = 1},
          {.id = 4, .state = 1}});
  Exec(R"sql(
    INSERT INTO search_label (id, language, label_type, text, autocomplete_order, dirty, state,
                              remote_id, visible) VALUES
      (1, 1, 0, '2024', 10, 0, 0, NULL, 1),
      (2, 2, 0, '2024', 10, 0, 0, NULL, 1),
      (3, 0, 0, '1999', 20, 0, 1, NULL, 1),
      (4, 0, 0, '987', 5, 0, 0, NULL, 1),
      (5, 0, 0, '10000', 5, 0, 0, NULL, 1),
      (6, 0, 0, '２０２４', 5, 0, 0, NULL, 1),
      (7, 1, 1, 'Berlin', 30, 1, 0, 'r7', 1),
      (8, 1, 3, 'Albert', 40, 0, 0, 'r8', 0),
      (9, 2, 1, 'Berlin', 30, 0, 0, NULL, 1),
      (10, 1, 2, '', 99999, 1, 0, NULL, 0),
      (11, 1, 3, 'abc', 50, 1, 0, 'r11', 1),
      (12, 0, 6, 'neutral', 60, 0, 0, NULL, 1),
      (13, 1, 3, 'Abend', 55, 1, 1, 'r13', 1),
      (14, 1, 3, 'bee', 45, 0, 0, NULL, 1);
    INSERT INTO search_label_media (media_id, label_id, dirty, state) VALUES
      (1, 1, 0, 0), (1, 7, 1, 0), (1, 8, 0, 0), (1, 10, 1, 0), (1, 11, 1, 1), (1, 9, 0, 0),
      (2, 1, 1, 0), (3, 7, 1, 0), (3, 13, 0, 0);
  )sql");
}

// The static is built on first use and lives until the program ends, so the returned reference
// stays valid for callers that compare against it.
const Bytes& SearchLabelLibrary::MetaData() {
  static const Bytes meta = {0x12, 0x05, 'a', '.', 'j', 'p', 'g'};
  return meta;
}

// A missing row or a failed read is reported as a non-fatal failure: the test goes on with the
// label in whatever state the scan left it.
SearchLabel SearchLabelLibrary::Label(int64_t id) const {
  SearchLabel label;
  auto read = db().QueryRowContext(base::Context::Background(),
                                   "SELECT id, language, label_type, text, autocomplete_order, "
                                   "dirty, state, remote_id, visible FROM search_label "
                                   "WHERE id = ?",
                                   id)
                  .ScanRecord(label);
  if (!read) ADD_FAILURE() << "label " << id << ": " << read.error().Message();
  return label;
}

// A relation has no id of its own here; medium and label together pick the row.
SearchLabelMedium SearchLabelLibrary::Relation(int64_t media_id, int64_t label_id) const {
  SearchLabelMedium relation;
  auto read = db().QueryRowContext(base::Context::Background(),
                                   "SELECT media_id, label_id, dirty, state "
                                   "FROM search_label_media WHERE media_id = ? AND label_id = ?",
                                   media_id, label_id)
                  .ScanRecord(relation);
  if (!read) {
    ADD_FAILURE() << "relation " << media_id << "/" << label_id << ": " << read.error().Message();
  }
  return relation;
}

}  // namespace brendolax::db::testing
