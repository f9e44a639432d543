/*
 * Owns a compiled SQLite statement through binding, stepping and return. Moves hand over both the
 * statement and its cache slot, so exactly one object gives it back. On release the statement goes
 * into its slot if that is empty and is finalized otherwise.
 */
#include "core/db/sql/statement.h"

#include <sqlite3.h>

#include <utility>

#include "core/base/format.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      cache_slot_(std::exchange(other.cache_slot_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far must be given back first, or the assignment would leak it; the
    // self-check above keeps a self-move from releasing its own.
    Release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    cache_slot_ = std::exchange(other.cache_slot_, nullptr);
  }
  return *this;
}

Statement::~Statement() { Release(); }

void Statement::Release() {
  if (!stmt_) return;
  // The slot may be taken when the same text was compiled twice at once: the first statement back
  // fills it, the second is finalized.
  if (cache_slot_ && !*cache_slot_) {
    sqlite3_reset(stmt_);
    // A reset keeps the bound values, so they are cleared separately; otherwise the next user of
    // the cached statement would start with them.
    sqlite3_clear_bindings(stmt_);
    *cache_slot_ = stmt_;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

int Statement::ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

base::Result<> Statement::Bind(Args args) {
  if (static_cast<int>(args.size()) != ParameterCount()) {
    return base::Errorf("sql: expected %d arguments, got %d", ParameterCount(), args.size());
  }
  for (size_t i = 0; i < args.size(); ++i) {
    // SQLite numbers parameters from 1, so args[0] binds to index 1.
    const int index = static_cast<int>(i) + 1;
    const int rc = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return sqlite3_bind_null(stmt_, index);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            return sqlite3_bind_int64(stmt_, index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(stmt_, index, v);
          } else if constexpr (std::is_same_v<T, std::string>) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the arguments need
            // not outlive Bind, even though stepping comes later.
            return sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          } else {
            // An empty array is a zero-length blob, not NULL.
            return sqlite3_bind_blob64(stmt_, index,
                                       v.empty() ? "" : static_cast<const void*>(v.data()),
                                       v.size(), SQLITE_TRANSIENT);
          }
        },
        args[i].value());
    if (rc != SQLITE_OK) return SqliteFailure(sqlite3_db_handle(stmt_), rc);
  }
  return base::Ok();
}

base::Result<bool> Statement::Step() {
  // Any code other than a row or the end is a failure, including an interrupt.
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return SqliteFailure(sqlite3_db_handle(stmt_), rc);
}

}  // namespace brendolax::db
