// The Transactions a step's function runs with.
//
// Verifier records what the step passes to Exec, without blanks, tabs and line breaks,
// and hashes it: how a step lays out its statements does not change its hash. Executor
// records the same and executes each statement in the step's transaction. Discarder
// neither records nor executes: a step run only for its repairs.
#pragma once

#include <string>
#include <string_view>

#include "core/db/schema/migration.h"
#include "core/db/sql/sql_tx.h"

namespace brendolax::db {

std::string RemoveWhitespace(std::string_view text);

class Verifier : public Transaction {
 public:
  base::Result<> Exec(std::string_view statement) override;
  base::Result<> Repair(std::string_view) override { return base::Ok(); }
  // SHA-256 of everything recorded (of the empty text when nothing was).
  std::string Hash() const;

 private:
  std::string recorded_;
};

class Discarder : public Transaction {
 public:
  base::Result<> Exec(std::string_view) override { return base::Ok(); }
  base::Result<> Repair(std::string_view) override { return base::Ok(); }
};

class Executor : public Transaction {
 public:
  explicit Executor(SqlTx& tx) : tx_(tx) {}

  // A failing statement rolls the transaction back and returns the statement's error (the
  // rollback's instead, when that fails too).
  base::Result<> Exec(std::string_view statement) override;
  base::Result<> Repair(std::string_view statement) override;
  std::string Hash() const { return recorder_.Hash(); }

 private:
  base::Result<> Run(std::string_view statement);

  SqlTx& tx_;
  Verifier recorder_;
};

}  // namespace brendolax::db
