/*
 * Opens a migrated database for tests and moves whole media rows in and out of it with SQL of its
 * own. Insert writes every listed column, and Stored and All read rows back as Medium records.
 * Failures are recorded as test failures, after which the methods still return a value.
 */
#include "core/db/queries/testing/media_library.h"

#include <gtest/gtest.h>

#include "core/db/queries/medium_columns.h"

namespace brendolax::db::testing {

namespace {

// The ? marks, the column macro and the arguments in Insert have to agree in number and order.
constexpr std::string_view kInsertAll =
    "INSERT INTO media (" BX_MEDIUM_COLUMNS
    ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr std::string_view kSelectById = BX_MEDIUM_SELECT " FROM media WHERE id = ?";
constexpr std::string_view kSelectAll = BX_MEDIUM_SELECT " FROM media";

}  // namespace

// db_ is opened with the logger of log_ and through library_, so both must be declared before it:
// members are initialised in declaration order.
MediaLibrary::MediaLibrary() : log_(base::kLevelDebug), db_(library_.OpenMigrated(log_.logger())) {}

int64_t MediaLibrary::Insert(const Medium& m) const {
  // An id of 0 means none was chosen: it is bound as an absent value, and the id the database
  // assigned comes back through last_insert_id.
  const std::optional<int64_t> id = m.id == 0 ? std::nullopt : std::optional(m.id);
  auto done = db_.ExecContext(
      base::Context::Background(), kInsertAll, id, m.sha1, m.ts, m.remote_id, m.local_reference,
      m.local_size, m.key, m.meta_data, m.type, m.state, m.updated_at, m.file_name, m.sort_order,
      m.error_count, m.version, m.format, m.error_message, m.local_bucket, m.liked, m.hidden,
      m.dirty, m.xxh3, m.from_share, m.owner_id, m.local_mtime_ns);
  if (!done) ADD_FAILURE() << "fixture insert: " << done.error().Message();
  return done ? done->last_insert_id : 0;
}

std::vector<int64_t> MediaLibrary::Insert(std::initializer_list<Medium> media) const {
  std::vector<int64_t> ids;
  // The ids keep the order of the input; a row that failed leaves a 0 in its place.
  for (const Medium& m : media) ids.push_back(Insert(m));
  return ids;
}

Medium MediaLibrary::Stored(int64_t id) const {
  Medium m;
  auto read = db_.QueryRowContext(base::Context::Background(), kSelectById, id).ScanRecord(m);
  if (!read) ADD_FAILURE() << "fixture read of " << id << ": " << read.error().Message();
  return m;
}

std::map<int64_t, Medium> MediaLibrary::All() const {
  std::map<int64_t, Medium> rows;
  // BX_TRY returns early on an error, which needs a function returning a Result; the lambda
  // provides one inside a method that returns a map. Rows read before an error stay in the map.
  auto read = [&]() -> base::Result<> {
    auto all = BX_TRY(db_.QueryContext(base::Context::Background(), kSelectAll));
    while (BX_TRY(all.Next())) {
      Medium m;
      BX_TRY(all.ScanRecord(m));
      rows[m.id] = std::move(m);
    }
    return base::Ok();
  }();
  if (!read) ADD_FAILURE() << "fixture read: " << read.error().Message();
  return rows;
}

}  // namespace brendolax::db::testing
