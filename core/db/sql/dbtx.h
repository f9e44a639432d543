// The statement runner: what runs a statement text with its arguments. The pool, a
// transaction, the query logger and the database handle all are one.
//
//   runner.ExecContext(ctx, "DELETE FROM media WHERE id = ?", id);
//   runner.QueryContext(ctx, text, args);  // args: any span of Arg
//
// A text may hold several statements when it is executed (not when it is queried); each
// takes as many arguments, in order, as it has parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/sql/arg.h"
#include "core/db/sql/rows.h"

namespace brendolax::db {

struct ExecResult {
  int64_t rows_affected = 0;
  int64_t last_insert_id = 0;
};

class Stmt;

class DBTX {
 public:
  virtual ~DBTX() = default;

  base::Result<ExecResult> ExecContext(const base::Context& ctx, std::string_view query,
                                       Args args) const {
    return Exec(ctx, query, args);
  }
  template <ArgLike... T>
  base::Result<ExecResult> ExecContext(const base::Context& ctx, std::string_view query,
                                       const T&... args) const {
    return Exec(ctx, query, MakeArgs(args...));
  }

  base::Result<Stmt> PrepareContext(const base::Context& ctx, std::string_view query) const;

  base::Result<Rows> QueryContext(const base::Context& ctx, std::string_view query,
                                  Args args) const {
    return Query(ctx, query, args);
  }
  template <ArgLike... T>
  base::Result<Rows> QueryContext(const base::Context& ctx, std::string_view query,
                                  const T&... args) const {
    return Query(ctx, query, MakeArgs(args...));
  }

  Row QueryRowContext(const base::Context& ctx, std::string_view query, Args args) const {
    return Row(Query(ctx, query, args));
  }
  template <ArgLike... T>
  Row QueryRowContext(const base::Context& ctx, std::string_view query, const T&... args) const {
    return Row(Query(ctx, query, MakeArgs(args...)));
  }

 protected:
  virtual base::Result<ExecResult> Exec(const base::Context& ctx, std::string_view query,
                                        Args args) const = 0;
  virtual base::Result<Stmt> Prepare(const base::Context& ctx, std::string_view query) const = 0;
  virtual base::Result<Rows> Query(const base::Context& ctx, std::string_view query,
                                   Args args) const = 0;
};

// A statement checked once and run any number of times on the runner that prepared it
// (the pool or a transaction). Each run reuses the connection's compiled copy.
class Stmt {
 public:
  Stmt(std::shared_ptr<const DBTX> runner, std::string query)
      : runner_(std::move(runner)), query_(std::move(query)) {}

  const std::string& query() const { return query_; }

  template <class... T>
  base::Result<ExecResult> ExecContext(const base::Context& ctx, const T&... args) const {
    return runner_->ExecContext(ctx, query_, args...);
  }
  template <class... T>
  base::Result<Rows> QueryContext(const base::Context& ctx, const T&... args) const {
    return runner_->QueryContext(ctx, query_, args...);
  }
  template <class... T>
  Row QueryRowContext(const base::Context& ctx, const T&... args) const {
    return runner_->QueryRowContext(ctx, query_, args...);
  }

 private:
  std::shared_ptr<const DBTX> runner_;
  std::string query_;
};

inline base::Result<Stmt> DBTX::PrepareContext(const base::Context& ctx,
                                               std::string_view query) const {
  return Prepare(ctx, query);
}

}  // namespace brendolax::db
