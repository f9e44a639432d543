// Generated statements: each is one descriptor, its exact text beginning with the name
// line "-- name: <Operation> :<kind>", typed by what it binds and what it reads.
//
// How to add a statement. In the area's *_queries.cpp, inside an anonymous namespace:
//
//   constexpr query::One<Medium, int64_t> kFindMediaById{
//       "-- name: FindMediaById :one\n"
//       BX_MEDIUM_SELECT " FROM media WHERE id = ?\n"};
//
// then declare the operation under the same name in the area's class (a QueryArea, in
// the area's header) and forward to the descriptor on the area's runner:
//
//   base::Result<Medium> MediaLookupQueries::FindMediaById(const base::Context& ctx,
//                                                          int64_t id) const {
//     return kFindMediaById(Runner(), ctx, id);
//   }
//
// A new area is listed once in GeneratedQueries (generated_queries.h), which Queries
// and so Db derive: every operation is then an operation of Db, logged on the main
// handle and unlogged inside Tx.
//
// The kinds:
//   One<R, P...>      ":one"      the first row as R; ErrNoRows() when there is none.
//   Many<R, P...>     ":many"     every row as a std::vector<R>, empty for none; on any
//                                 failure no rows at all, and the result set is closed.
//   Exec<P...>        ":exec"     nothing but success or the error.
//   ExecRows<P...>    ":execrows" the number of rows changed.
// R is a row record with Columns() (its fields tied in select order, as Medium) or one
// value (int64_t, Bytes, std::optional<std::string>, ...). Each P binds as one value
// (anything an Arg takes), or, for a parameter record with Fields(), as its fields in
// order. Errors of the SQL layer come back unchanged.
//
// The text is checked when it is compiled: the name line with the descriptor's kind, a
// final line break, and exactly one '?' per bound value. A mistake is a compile error
// naming the rule (e.g. "call to non-constexpr function ... PlaceholderCountDiffers").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/dbtx.h"
#include "core/db/sql/rows.h"

namespace brendolax::db {

// What the operations of an area of generated statements run on: the runner of the
// statement set that derives the area.
class QueryArea {
 protected:
  ~QueryArea() = default;
  virtual const DBTX& Runner() const = 0;
};

namespace query {

enum class Kind { kOne, kMany, kExec, kExecRows };

// A record of parameters: its fields, in binding order, tied by Fields().
template <class P>
concept ParamRecord = requires(const P& p) {
  p.Fields();
};

// A record of columns: its fields, in select order, tied by Columns().
template <class R>
concept RowRecord = requires(R& r) {
  r.Columns();
};

namespace internal {

// Called only when a text breaks a rule; being no constexpr, each fails the compilation
// with its name in the message.
void TextLacksNameLine();
void NameLineKindDiffers();
void TextLacksFinalLineBreak();
void PlaceholderCountDiffers();

consteval std::string_view KindText(Kind kind) {
  switch (kind) {
    case Kind::kOne:
      return ":one";
    case Kind::kMany:
      return ":many";
    case Kind::kExec:
      return ":exec";
    case Kind::kExecRows:
      return ":execrows";
  }
  return "";
}

consteval bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// '?' outside quoted literals, after the name line.
consteval size_t CountPlaceholders(std::string_view sql) {
  size_t count = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      ++count;
    }
  }
  return count;
}

consteval std::string_view CheckedText(const char* chars, Kind kind, size_t bound) {
  const std::string_view text(chars);
  constexpr std::string_view kPrefix = "-- name: ";
  if (!text.starts_with(kPrefix)) TextLacksNameLine();
  size_t end = kPrefix.size();
  while (end < text.size() && IsNameChar(text[end])) ++end;
  if (end == kPrefix.size() || end >= text.size() || text[end] != ' ') TextLacksNameLine();
  const size_t line_end = text.find('\n');
  if (line_end == std::string_view::npos) TextLacksNameLine();
  if (text.substr(end + 1, line_end - end - 1) != KindText(kind)) NameLineKindDiffers();
  if (!text.ends_with('\n')) TextLacksFinalLineBreak();
  if (CountPlaceholders(text.substr(line_end)) != bound) PlaceholderCountDiffers();
  return text;
}

template <class P>
consteval size_t BoundCount() {
  if constexpr (ParamRecord<P>) {
    return std::tuple_size_v<decltype(std::declval<const P&>().Fields())>;
  } else {
    return 1;
  }
}

template <class... P>
inline constexpr size_t kBound = (size_t{0} + ... + BoundCount<P>());

template <class P>
auto Flatten(const P& p) {
  if constexpr (ParamRecord<P>) {
    return p.Fields();
  } else {
    return std::tie(p);
  }
}

template <class... P>
auto Bind(const P&... params) {
  return std::apply([](const auto&... values) { return MakeArgs(values...); },
                    std::tuple_cat(Flatten(params)...));
}

// Reads the current row of `source` (a Rows or a Row) into `out`.
template <class Source, class R>
base::Result<> Read(Source& source, R& out) {
  if constexpr (RowRecord<R>) {
    return source.ScanRecord(out);
  } else {
    return source.Scan(out);
  }
}

// What an operation of kind K, reading R, returns.
template <Kind K, class R>
struct Returns {
  using type = R;
};
template <class R>
struct Returns<Kind::kMany, R> {
  using type = std::vector<R>;
};
template <class R>
struct Returns<Kind::kExec, R> {
  using type = void;
};
template <class R>
struct Returns<Kind::kExecRows, R> {
  using type = int64_t;
};

}  // namespace internal

template <Kind K, class R, class... P>
class Statement {
 public:
  using Result = base::Result<typename internal::Returns<K, R>::type>;

  consteval Statement(const char* text)  // NOLINT: descriptors are written as literals
      : text_(internal::CheckedText(text, K, internal::kBound<P...>)) {}

  // The whole text, name line included, for callers that run it themselves.
  std::string_view text() const { return text_; }

  Result operator()(const DBTX& db, const base::Context& ctx, const P&... params) const {
    const auto bound = internal::Bind(params...);
    const Args args(bound);
    if constexpr (K == Kind::kOne) {
      Row row = db.QueryRowContext(ctx, text_, args);
      R out{};
      BX_TRY(internal::Read(row, out));
      return out;
    } else if constexpr (K == Kind::kMany) {
      // The rows close when they are done, fail, or go out of scope on an early return.
      Rows rows = BX_TRY(db.QueryContext(ctx, text_, args));
      std::vector<R> out;
      while (BX_TRY(rows.Next())) {
        R& row = out.emplace_back();
        BX_TRY(internal::Read(rows, row));
      }
      return out;
    } else if constexpr (K == Kind::kExec) {
      BX_TRY(db.ExecContext(ctx, text_, args));
      return base::Ok();
    } else {
      const ExecResult result = BX_TRY(db.ExecContext(ctx, text_, args));
      return result.rows_affected;
    }
  }

 private:
  std::string_view text_;
};

template <class R, class... P>
using One = Statement<Kind::kOne, R, P...>;
template <class R, class... P>
using Many = Statement<Kind::kMany, R, P...>;
template <class... P>
using Exec = Statement<Kind::kExec, void, P...>;
template <class... P>
using ExecRows = Statement<Kind::kExecRows, void, P...>;

}  // namespace query
}  // namespace brendolax::db
