// Cancellation of a running statement: when the context ends, the connection's current
// statement is interrupted (SQLITE_INTERRUPT) from the thread that ended it.
#pragma once

#include <memory>
#include <mutex>

#include "core/base/context.h"

struct sqlite3;

namespace brendolax::db {

class InterruptOnDone {
 public:
  InterruptOnDone() = default;
  InterruptOnDone(const base::Context& ctx, sqlite3* db);
  InterruptOnDone(InterruptOnDone&& other) noexcept = default;
  InterruptOnDone& operator=(InterruptOnDone&& other) noexcept;
  // Disarmed before the registration goes: a context that is ending on another thread
  // can no longer reach the connection, which may be lent to someone else next.
  ~InterruptOnDone() { Disarm(); }

 private:
  struct Target {
    std::mutex mu;
    sqlite3* db;
  };
  void Disarm();

  std::shared_ptr<Target> target_;
  base::Context::Registration registration_;
};

}  // namespace brendolax::db
