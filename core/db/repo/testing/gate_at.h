// A write gate for tests that lands an edit between what an operation of the repository
// read and what it writes: set on the repository while it lives, it runs `meanwhile`
// once, before the first write whose operation's signature holds `operation`.
//
//   db::testing::GateAt gate(repo, "WriteRemoteMediaPage", [&] { repo.SetDescription(...); });
//   ASSERT_TRUE(Pull());
//   EXPECT_TRUE(gate.passed());
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "core/db/repo/repo_core.h"
#include "core/db/repo/write_gate.h"

namespace brendolax::db::testing {

class GateAt : public WriteGate {
 public:
  GateAt(RepoCore& repo, std::string operation, std::function<void()> meanwhile);
  ~GateAt() override;
  GateAt(const GateAt&) = delete;
  GateAt& operator=(const GateAt&) = delete;

  void Pass(std::string_view operation) override;
  // Whether `meanwhile` ran.
  bool passed() const { return passed_; }

 private:
  RepoCore& repo_;
  std::string operation_;
  std::function<void()> meanwhile_;
  std::atomic<bool> passed_ = false;
};

}  // namespace brendolax::db::testing
