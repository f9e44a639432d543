// One compiled SQLite statement, owned: on destruction it goes back to its connection's
// cache (reset, bindings cleared) or is finalized.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/error.h"
#include "core/db/sql/arg.h"

struct sqlite3_stmt;

namespace brendolax::db {

class Statement {
 public:
  Statement() = default;
  // `cache_slot` is where the statement returns, or null for a statement to finalize.
  Statement(sqlite3_stmt* stmt, sqlite3_stmt** cache_slot) : stmt_(stmt), cache_slot_(cache_slot) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  int ParameterCount() const;
  // Binds every parameter; `args` must hold exactly ParameterCount() values.
  base::Result<> Bind(Args args);
  // One step: true when a row is ready, false when the statement is done.
  base::Result<bool> Step();

 private:
  void Release();

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3_stmt** cache_slot_ = nullptr;
};

}  // namespace brendolax::db
