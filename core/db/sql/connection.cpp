#include "core/db/sql/connection.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/base/format.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

namespace {

// Distinct statement texts kept compiled per connection. The application's statements
// are a fixed set; texts built at run time beyond this are compiled for each use.
constexpr size_t kCachedStatements = 256;

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

base::Result<> ApplyOptions(sqlite3* db, const ConnectionOptions& options) {
  sqlite3_extended_result_codes(db, 1);
  if (const int rc = sqlite3_busy_timeout(db, options.busy_timeout_ms); rc != SQLITE_OK) {
    return SqliteFailure(db, rc);
  }
  const std::string pragmas[] = {
      fmt::format("PRAGMA foreign_keys = {}", options.foreign_keys ? "ON" : "OFF"),
      fmt::format("PRAGMA journal_mode = {}", options.journal_mode),
      fmt::format("PRAGMA synchronous = {}", options.synchronous),
      fmt::format("PRAGMA cache_size = {}", options.cache_size),
      fmt::format("PRAGMA mmap_size = {}", options.mmap_size),
  };
  for (const std::string& pragma : pragmas) {
    if (const int rc = sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
      return SqliteFailure(db, rc);
    }
  }
  if (options.on_connect) return options.on_connect(db);
  return base::Ok();
}

}  // namespace

base::Result<std::unique_ptr<Connection>> Connection::Open(const std::string& path,
                                                           const ConnectionOptions& options) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (!db) return SqliteFailure(nullptr, rc == SQLITE_OK ? SQLITE_NOMEM : rc);
  // Owned from here on, so that every failure below closes it.
  std::unique_ptr<Connection> connection(new Connection(db));
  if (rc != SQLITE_OK) return SqliteFailure(db, rc);
  BX_TRY(ApplyOptions(db, options));
  return connection;
}

Connection::~Connection() {
  for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

base::Result<Statement> Connection::Prepare(std::string_view sql, std::string_view* tail) {
  if (auto it = cache_.find(sql); it != cache_.end() && it->second) {
    *tail = {};
    return Statement(std::exchange(it->second, nullptr), &it->second);
  }
  sqlite3_stmt* stmt = nullptr;
  const char* rest = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, &rest);
  if (rc != SQLITE_OK) return SqliteFailure(db_, rc);
  *tail = sql.substr(static_cast<size_t>(rest - sql.data()));
  if (!stmt || !IsBlank(*tail)) return Statement(stmt, nullptr);
  *tail = {};
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    if (cache_.size() >= kCachedStatements) return Statement(stmt, nullptr);
    it = cache_.emplace(std::string(sql), nullptr).first;
  }
  // When the slot's own statement is lent out (the same text run twice at once), the
  // one that comes back first fills the slot and the other is finalized.
  return Statement(stmt, &it->second);
}

}  // namespace brendolax::db
