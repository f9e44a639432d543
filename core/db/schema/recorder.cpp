/*
 * Builds the text a step's hash is taken from and, for the executor, also runs each statement in
 * the step's transaction.
 */
#include "core/db/schema/recorder.h"

#include "core/db/schema/sha256.h"

namespace brendolax::db {

std::string RemoveWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') out += ch;
  }
  return out;
}

base::Result<> Verifier::Exec(std::string_view statement) {
  // Statements join without a separator: "A B" then "C" records "ABC", as a single "A BC" would.
  recorded_ += RemoveWhitespace(statement);
  return base::Ok();
}

std::string Verifier::Hash() const { return Sha256Hex(recorded_); }

base::Result<> Executor::Exec(std::string_view statement) {
  BX_TRY(recorder_.Exec(statement));
  return Run(statement);
}

// Bypasses the recorder, so a repair's text never changes the step's hash.
base::Result<> Executor::Repair(std::string_view statement) { return Run(statement); }

base::Result<> Executor::Run(std::string_view statement) {
  auto executed = tx_.ExecContext(base::Context::Background(), statement);
  if (executed) return base::Ok();
  BX_TRY(tx_.Rollback());
  return executed.error();
}

}  // namespace brendolax::db
