/*
 * Lets a test run a callback just before the first write whose operation name contains a given
 * text.
 */
#include "core/db/repo/testing/gate_at.h"

#include <utility>

namespace brendolax::db::testing {

GateAt::GateAt(RepoCore& repo, std::string operation, std::function<void()> meanwhile)
    : repo_(repo), operation_(std::move(operation)), meanwhile_(std::move(meanwhile)) {
  repo_.SetWriteGate(this);
}

GateAt::~GateAt() { repo_.SetWriteGate(nullptr); }

void GateAt::Pass(std::string_view operation) {
  if (passed_ || operation.find(operation_) == std::string_view::npos) return;
  // Set before the callback runs, so that writes made by `meanwhile` itself pass through without
  // calling it again.
  passed_ = true;
  meanwhile_();
}

}  // namespace brendolax::db::testing
