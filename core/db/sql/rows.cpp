/*
 * Steps a prepared statement and converts its current row into C++ values. Next moves to a row,
 * Scan checks the column count and picks a ReadColumn overload by each destination's type, and a
 * failed conversion comes back with the column's index and name. The column readers use the
 * statement's current row, so they belong between a Next that returned true and the following Next
 * or Close. Row builds on this for single-row queries through First.
 */
#include "core/db/sql/rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <set>

#include "core/base/format.h"
#include "core/base/log.h"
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
  // Close leaves the statement empty, so a call after the end or after a failure returns false; an
  // error is therefore reported once only.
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
  // The order matters: the statement goes first because it belongs to the connection, and the
  // connection last, once neither statement nor interrupt refers to it and another borrower may
  // take it.
  statement_ = Statement();
  interrupt_ = InterruptOnDone();
  connection_.reset();
}

int Rows::ColumnCount() const { return sqlite3_column_count(statement_.get()); }

std::string_view Rows::ColumnName(int column) const {
  const char* name = sqlite3_column_name(statement_.get(), column);
  return name ? name : "";
}

// Runs before any column is read, so a mismatch leaves the destinations untouched. Three columns
// scanned into two variables fail with "expected 3 destination arguments in Scan, not 2".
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

// For a NULL in column 1 named "size" the whole message ends in: index 1, name "size": converting
// NULL to int64 is unsupported.
base::Error Rows::NullError(int column, std::string_view type) const {
  return ScanError(column, base::Errorf("converting NULL to %s is unsupported", type));
}

// The byte count is asked for after the text, since fetching the text may convert the value and
// change its length. The view points into SQLite's memory and must be copied before the next step
// or close.
std::string_view Rows::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  return {text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column))};
}

base::Result<int64_t> Rows::ReadInteger(int column, std::string_view type) const {
  if (IsNull(column)) return NullError(column, type);
  // SQLite would read text that is not a number as 0; a column with such a value is
  // damaged, not zero.
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_TEXT) {
    const std::string_view text = Text(column);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12" reads as 12, while "12abc" stops early and "+7" is not
    // accepted by from_chars. A number too large for 64 bits sets ec and fails too.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
      return ScanError(column,
                       base::Errorf("converting text %q to %s: invalid syntax", text, type));
    }
    return value;
  }
  return sqlite3_column_int64(statement_.get(), column);
}

base::Result<> Rows::ReadColumn(int column, int64_t& out) const {
  out = BX_TRY(ReadInteger(column, "int64"));
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, int& out) const {
  const int64_t value = BX_TRY(ReadInteger(column, "int"));
  // Checked before the cast, which would otherwise change the value silently: 3000000000 fits
  // int64 but not a 32-bit int.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return ScanError(column, base::Errorf("converting %d to int: value out of range", value));
  }
  out = static_cast<int>(value);
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, double& out) const {
  if (IsNull(column)) return NullError(column, "float64");
  out = sqlite3_column_double(statement_.get(), column);
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, bool& out) const {
  if (IsNull(column)) return NullError(column, "bool");
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_TEXT) {
    static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
    static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
    const std::string_view text = Text(column);
    // Text must match one of the listed spellings exactly, so "tRUE" or "yes" is an error rather
    // than false.
    if (std::ranges::find(kTrue, text) != std::end(kTrue)) {
      out = true;
    } else if (std::ranges::find(kFalse, text) != std::end(kFalse)) {
      out = false;
    } else {
      return ScanError(column, base::Errorf("converting text %q to bool: invalid syntax", text));
    }
    return base::Ok();
  }
  out = sqlite3_column_int64(statement_.get(), column) != 0;
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, std::string& out) const {
  if (IsNull(column)) return NullError(column, "string");
  out.assign(Text(column));
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, Bytes& out) const {
  // NULL reads as an empty array; a field that must tell the two apart is optional.
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_.get(), column));
  // SQLite gives a null pointer for NULL and for an empty blob; the length is then 0 and the range
  // is empty.
  out.assign(data, data + sqlite3_column_bytes(statement_.get(), column));
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, base::Time& out) const {
  // NULL has to be refused here, because the optional overload called below accepts it and it
  // would end up as the zero time.
  if (IsNull(column)) return NullError(column, "time");
  std::optional<base::Time> read;
  BX_TRY(ReadColumn(column, read));
  out = read.value_or(base::Time());
  return base::Ok();
}

base::Result<> Rows::ReadColumn(int column, std::optional<base::Time>& out) const {
  // Cleared first so that a reused destination does not keep the previous row's time when this one
  // is NULL or unreadable.
  out.reset();
  if (IsNull(column)) return base::Ok();
  const std::string_view text = Text(column);
  if (auto parsed = ParseSqliteTime(text)) {
    out = *parsed;
    return base::Ok();
  }
  ReportUnreadableTime(column, text);
  return base::Ok();
}

void Rows::ReportUnreadableTime(int column, std::string_view text) const {
  // Rows selected without an "id" column all share "unknown", so only the first of them is logged
  // for a given file and column.
  std::string id = "unknown";
  for (int c = 0; c < ColumnCount(); ++c) {
    if (ColumnName(c) == "id") id = Text(c);
  }
  const char* file = sqlite3_db_filename(sqlite3_db_handle(statement_.get()), "main");
  // Shared by every Rows in the process, hence the mutex. The set keeps its keys until the process
  // ends, and the record is written after the lock is released.
  static std::mutex reported_mu;
  static std::set<std::string, std::less<>> reported;
  {
    std::lock_guard lock(reported_mu);
    const std::string key =
        std::string(file ? file : "") + "\n" + std::string(ColumnName(column)) + "\n" + id;
    // insert reports false in second when the key was already there, which ends repeated reports.
    if (!reported.insert(key).second) return;
  }
  base::DefaultLogger().Warn("stored time does not parse; read as absent", "column",
                             ColumnName(column), "id", id, "value", text);
}

base::Result<> Row::First() {
  // A query that could not start left its error in place of the rows; it is returned here, before
  // anything is stepped.
  if (!rows_) return rows_.error();
  const bool found = BX_TRY(rows_->Next());
  if (!found) return ErrNoRows();
  return base::Ok();
}

}  // namespace brendolax::db
