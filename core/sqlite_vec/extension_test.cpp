/*
 * Checks the vector extension on in-memory databases and the privacy of the SQLite linked into the
 * binary. One test registers the extension, opens a connection afterwards and sends a serialized
 * vector through a vec0 table and back; the other asks the dynamic loader for SQLite's symbols.
 */
#include "core/sqlite_vec/extension.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/sqlite_vec/serialize.h"

namespace brendolax::sqlite_vec {
namespace {

using DbPtr = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

DbPtr OpenMemory() {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  return DbPtr(db, &sqlite3_close);
}

TEST(ExtensionTest, ConnectionsOpenedAfterRegistrationKnowVec0) {
  ASSERT_TRUE(RegisterAutoExtension());
  ASSERT_TRUE(RegisterAutoExtension());  // a second registration changes nothing
  DbPtr db = OpenMemory();
  ASSERT_EQ(sqlite3_exec(db.get(), "CREATE VIRTUAL TABLE v USING vec0(e float[2])", nullptr,
                         nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db.get());

  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db.get(), "INSERT INTO v(rowid, e) VALUES (1, ?)", -1, &insert, nullptr),
      SQLITE_OK);
  const std::vector<float> vector{1.5f, -3.0f};
  const std::vector<uint8_t> blob = SerializeFloat32(vector);
  // SQLITE_STATIC makes SQLite use the buffer without copying it, so blob must live until the
  // statement has run.
  sqlite3_bind_blob(insert, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db.get());
  sqlite3_finalize(insert);

  sqlite3_stmt* select = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT e FROM v WHERE rowid = 1", -1, &select, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
  // Copied and compared before the finalize, which ends the life of the column's memory. Both
  // statements must be finalized before the connection closes, or sqlite3_close refuses with
  // SQLITE_BUSY.
  EXPECT_EQ(std::vector<uint8_t>(data, data + sqlite3_column_bytes(select, 0)), blob);
  sqlite3_finalize(select);
}

// The executables export their symbols; SQLite's must stay private, or a system
// libsqlite3 loaded by an image library would bind to ours (or ours to it).
TEST(ExtensionTest, SqliteSymbolsAreNotExported) {
  // A null result passes, and so does the address of a system library; only our own function's
  // address fails.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "sqlite3_libversion"),
            reinterpret_cast<void*>(&sqlite3_libversion));
  EXPECT_NE(dlsym(RTLD_DEFAULT, "sqlite3_open_v2"), reinterpret_cast<void*>(&sqlite3_open_v2));
  EXPECT_NE(dlsym(RTLD_DEFAULT, "sqlite3_auto_extension"),
            reinterpret_cast<void*>(&sqlite3_auto_extension));
}

}  // namespace
}  // namespace brendolax::sqlite_vec
