#include "core/db/sql/rows.h"

#include <sqlite3.h>

#include "core/base/format.h"
#include "core/db/sql/connection.h"
#include "core/db/sql/sql_error.h"
#include "core/db/sql/sqlite_time.h"

namespace brendolax::db {

Rows::Rows(std::shared_ptr<Connection> connection, Statement statement, InterruptOnDone interrupt,
           base::Context ctx)
    : connection_(std::move(connection)),
      statement_(std::move(statement)),
      interrupt_(std::move(interrupt)),
      ctx_(std::move(ctx)) {}

base::Result<bool> Rows::Next() {
  if (!statement_) return false;
  auto row = statement_.Step();
  if (row && *row) return true;
  Close();
  if (!row) {
    // An interrupted statement reports why the context ended, not the interruption.
    if (auto why = ctx_.Err()) return *why;
    return row.error();
  }
  return false;
}

void Rows::Close() {
  statement_ = Statement();
  interrupt_ = InterruptOnDone();
  connection_.reset();
}

int Rows::ColumnCount() const { return sqlite3_column_count(statement_.get()); }

std::string_view Rows::ColumnName(int column) const {
  const char* name = sqlite3_column_name(statement_.get(), column);
  return name ? name : "";
}

base::Result<> Rows::CheckColumnCount(size_t destinations) const {
  if (static_cast<int>(destinations) == ColumnCount()) return base::Ok();
  return base::Errorf("sql: expected %d destination arguments in Scan, not %d", ColumnCount(),
                      destinations);
}

bool Rows::IsNull(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

base::Error Rows::ScanError(int column, const base::Error& cause) const {
  return base::Errorf("sql: Scan error on column index %d, name %q: %w", column, ColumnName(column),
                      cause);
}

base::Error Rows::NullError(int column, std::string_view type) const {
  return ScanError(column, base::Errorf("converting NULL to %s is unsupported", type));
}

base::Result<> Rows::ReadColumn(int column, int64_t& out) const {
  if (IsNull(column)) return NullError(column, "int64");
  out = sqlite3_column_int64(statement_.get(), column);
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, int& out) const {
  if (IsNull(column)) return NullError(column, "int");
  out = sqlite3_column_int(statement_.get(), column);
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, double& out) const {
  if (IsNull(column)) return NullError(column, "float64");
  out = sqlite3_column_double(statement_.get(), column);
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, bool& out) const {
  if (IsNull(column)) return NullError(column, "bool");
  out = sqlite3_column_int64(statement_.get(), column) != 0;
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, std::string& out) const {
  if (IsNull(column)) return NullError(column, "string");
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  out.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column)));
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, Bytes& out) const {
  // NULL reads as an empty array; a field that must tell the two apart is optional.
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_.get(), column));
  out.assign(data, data + sqlite3_column_bytes(statement_.get(), column));
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, base::Time& out) const {
  if (IsNull(column)) return NullError(column, "time");
  std::string text;
  BX_TRY(ReadColumn(column, text));
  auto parsed = ParseSqliteTime(text);
  if (!parsed) return ScanError(column, parsed.error());
  out = *parsed;
  return base::Ok();
}

base::Result<> Row::First() {
  if (!rows_) return rows_.error();
  const bool found = BX_TRY(rows_->Next());
  if (!found) return ErrNoRows();
  return base::Ok();
}

}  // namespace brendolax::db
