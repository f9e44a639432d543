// The name and hash that every library records for each step of its schema, in the
// steps' order: a start compares a library's records with these, without hashing the
// steps again. A change here breaks the verification of every library at its next start;
// a step whose text no longer gives its hash fails the schema's tests.
#pragma once

#include <span>
#include <string_view>

namespace brendolax::db {

struct RecordedStep {
  std::string_view name;
  std::string_view hash;
};

std::span<const RecordedStep> RecordedSteps();

}  // namespace brendolax::db
