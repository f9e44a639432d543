// Result rows of a query, read one row at a time.
//
//   auto rows = BX_TRY(db.QueryContext(ctx, "SELECT id, file_name FROM media"));
//   while (BX_TRY(rows.Next())) {
//     int64_t id; std::string name;
//     BX_TRY(rows.Scan(id, name));
//   }
//
// A Rows holds its connection (and the context's interrupt) until it is closed or
// destroyed; read it to the end or let it go promptly. Columns read into int64_t, int,
// double, bool, std::string, Bytes and base::Time, and into std::optional of these for
// columns that may hold NULL. A time whose text does not parse reads as NULL, or as the
// zero time where the column must hold one. Row records read all their columns with
// ScanRecord, through their Columns() tuple of field references.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/interrupt.h"
#include "core/db/sql/statement.h"

namespace brendolax::db {

class Connection;

class Rows {
 public:
  Rows(std::shared_ptr<Connection> connection, Statement statement, InterruptOnDone interrupt,
       base::Context ctx);
  Rows(Rows&&) noexcept = default;
  Rows& operator=(Rows&&) noexcept = default;

  // Moves to the next row: true when there is one. After false or an error the rows are
  // closed.
  base::Result<bool> Next();

  template <class... T>
  base::Result<> Scan(T&... out) const {
    BX_TRY(CheckColumnCount(sizeof...(T)));
    int column = 0;
    base::Result<> result;
    ((result = ReadColumn(column++, out)) && ...);
    return result;
  }

  template <class Record>
  base::Result<> ScanRecord(Record& record) const {
    return std::apply([this](auto&... fields) { return Scan(fields...); }, record.Columns());
  }

  int ColumnCount() const;
  std::string_view ColumnName(int column) const;

  // Gives the connection back; later Next calls return false.
  void Close();

 private:
  base::Result<> CheckColumnCount(size_t destinations) const;
  bool IsNull(int column) const;
  std::string_view Text(int column) const;
  // An integer column: NULL and text that is not a whole number are scan errors.
  base::Result<int64_t> ReadInteger(int column, std::string_view type) const;
  base::Result<> ReadColumn(int column, int64_t& out) const;
  base::Result<> ReadColumn(int column, int& out) const;
  base::Result<> ReadColumn(int column, double& out) const;
  base::Result<> ReadColumn(int column, bool& out) const;
  base::Result<> ReadColumn(int column, std::string& out) const;
  base::Result<> ReadColumn(int column, Bytes& out) const;
  // One damaged value must not fail every list that reads its row: a text that is no time
  // reads as absent, or as the zero time where a time must be, and is logged once per
  // row and column (ReportUnreadableTime). NULL where a time must be stays an error.
  base::Result<> ReadColumn(int column, base::Time& out) const;
  base::Result<> ReadColumn(int column, std::optional<base::Time>& out) const;
  // Logs a time that does not read, with the row's id, once per file, column and row.
  void ReportUnreadableTime(int column, std::string_view text) const;
  template <class T>
  base::Result<> ReadColumn(int column, std::optional<T>& out) const {
    if (IsNull(column)) {
      out.reset();
      return base::Ok();
    }
    T value{};
    BX_TRY(ReadColumn(column, value));
    out = std::move(value);
    return base::Ok();
  }
  base::Error ScanError(int column, const base::Error& cause) const;
  base::Error NullError(int column, std::string_view type) const;

  // Declared before the statement, which must be released first.
  std::shared_ptr<Connection> connection_;
  Statement statement_;
  InterruptOnDone interrupt_;
  base::Context ctx_;
};

// The one-row result of QueryRowContext; the query's error surfaces when it is scanned.
class Row {
 public:
  explicit Row(base::Result<Rows> rows) : rows_(std::move(rows)) {}

  template <class... T>
  base::Result<> Scan(T&... out) {
    BX_TRY(First());
    BX_TRY(rows_->Scan(out...));
    rows_->Close();
    return base::Ok();
  }

  template <class Record>
  base::Result<> ScanRecord(Record& record) {
    BX_TRY(First());
    BX_TRY(rows_->ScanRecord(record));
    rows_->Close();
    return base::Ok();
  }

 private:
  // Steps to the first row; ErrNoRows() when there is none.
  base::Result<> First();

  base::Result<Rows> rows_;
};

}  // namespace brendolax::db
