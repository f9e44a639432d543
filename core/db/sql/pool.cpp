/*
 * Lends connections to statements and transactions and takes them back. Acquire picks an idle
 * connection, opens one or waits; Lend wraps it in a pointer whose deleter calls Return, which
 * keeps or closes it and wakes a waiter. The counts, the idle list and the closed flag change
 * under mu_, while connections are opened and closed outside it.
 */
#include "core/db/sql/pool.h"

#include <sqlite3.h>

#include "core/base/log.h"
#include "core/db/sql/run.h"
#include "core/db/sql/sql_error.h"
#include "core/db/sql/sql_tx.h"

namespace brendolax::db {

// The pool must be owned by a shared_ptr, since Lend and Prepare call shared_from_this.
std::shared_ptr<Pool> Pool::Open(std::string path, ConnectionOptions options, PoolLimits limits) {
  return std::shared_ptr<Pool>(new Pool(std::move(path), std::move(options), limits));
}

Pool::Pool(std::string path, ConnectionOptions options, PoolLimits limits)
    : path_(std::move(path)), options_(std::move(options)), limits_(limits) {}

Pool::~Pool() = default;

base::Result<std::shared_ptr<Connection>> Pool::Acquire(const base::Context& ctx) const {
  if (auto why = ctx.Err()) return *why;
  // Declared before the lock and so destroyed after mu_ is released, which the callback needs too.
  base::Context::Registration wake;
  bool waking = false;
  // Fixed once, so that waking early does not lengthen the wait.
  const auto give_up = std::chrono::steady_clock::now() + limits_.max_wait;
  bool waited_out = false;
  std::unique_lock lock(mu_);
  for (;;) {
    if (closed_) return ErrDatabaseClosed();
    if (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return Lend(std::move(connection));
    }
    if (open_ < limits_.max_open || lent_to_.contains(std::this_thread::get_id()) || waited_out) {
      // Counted before the lock is let go, so that other callers see the place as taken while the
      // file is being opened.
      ++open_;
      const int open = open_;
      lock.unlock();
      if (waited_out) {
        base::DefaultLogger().Warn("database connections all lent; opening one beyond the limit",
                                   "open", open, "waited", limits_.max_wait);
      }
      auto opened = Connection::Open(path_, options_);
      lock.lock();
      if (!opened) {
        // Gives the place back and wakes a waiter that may now open a connection itself.
        --open_;
        returned_.notify_one();
        return opened.error();
      }
      return Lend(std::move(*opened));
    }
    if (auto why = ctx.Err()) return *why;
    if (!waking) {
      waking = true;
      // Registered without the lock: an ended context runs the callback at once.
      lock.unlock();
      // Holds the pool weakly, so a registration does not keep it alive. Taking the lock before
      // notifying means the signal cannot fall between a waiter's check of the context and its
      // wait.
      wake = ctx.OnDone([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
          std::lock_guard relock(self->mu_);
          self->returned_.notify_all();
        }
      });
      lock.lock();
      // The state may have changed while unlocked, so everything is checked again before waiting.
      continue;
    }
    // After a timeout the loop still prefers a closed pool's error or an idle connection to
    // opening one more.
    waited_out = returned_.wait_until(lock, give_up) == std::cv_status::timeout;
  }
}

// The deleter keeps the pool alive until the connection is back, and remembers the borrowing
// thread, since the last copy may go on another one.
std::shared_ptr<Connection> Pool::Lend(std::unique_ptr<Connection> connection) const {
  const std::thread::id borrower = std::this_thread::get_id();
  ++lent_to_[borrower];
  return std::shared_ptr<Connection>(
      connection.release(),
      [self = shared_from_this(), borrower](Connection* c) { self->Return(c, borrower); });
}

void Pool::Return(Connection* returned, std::thread::id borrower) const {
  std::unique_ptr<Connection> connection(returned);
  // A connection still inside a transaction must not serve the next caller.
  const bool reusable = sqlite3_get_autocommit(connection->handle()) != 0;
  {
    std::lock_guard lock(mu_);
    // Acquire tests only whether the thread has an entry, so a count of zero must not stay behind.
    if (--lent_to_[borrower] == 0) lent_to_.erase(borrower);
    // With max_idle at 4 and four idle already, a fifth is closed and open_ falls by one.
    if (reusable && !closed_ && static_cast<int>(idle_.size()) < limits_.max_idle) {
      idle_.push_back(std::move(connection));
    } else {
      --open_;
    }
  }
  returned_.notify_one();
  // A connection not kept closes here, outside the lock.
}

base::Result<> Pool::Ping(const base::Context& ctx) const {
  BX_TRY(Acquire(ctx));
  return base::Ok();
}

base::Result<std::shared_ptr<SqlTx>> Pool::BeginTx(const base::Context& ctx, TxMode mode) const {
  // The context governs only the wait for a connection; it is not passed on to the transaction.
  auto connection = BX_TRY(Acquire(ctx));
  return SqlTx::Begin(std::move(connection), mode);
}

base::Result<> Pool::Close() {
  std::vector<std::unique_ptr<Connection>> idle;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Taken out under the lock, but closed when the function ends, after it is released.
    idle.swap(idle_);
    open_ -= static_cast<int>(idle.size());
  }
  // Wakes all waiters, so that each finds the pool closed and gives up.
  returned_.notify_all();
  return base::Ok();
}

int Pool::OpenConnections() const {
  std::lock_guard lock(mu_);
  return open_;
}

base::Result<ExecResult> Pool::Exec(const base::Context& ctx, std::string_view query,
                                    Args args) const {
  auto connection = BX_TRY(Acquire(ctx));
  return ExecOn(*connection, ctx, query, args);
}

base::Result<Stmt> Pool::Prepare(const base::Context& ctx, std::string_view query) const {
  auto connection = BX_TRY(Acquire(ctx));
  BX_TRY(CheckOn(*connection, query));
  // Keeps the pool and the text, not the connection, which was borrowed only for the check.
  return Stmt(shared_from_this(), std::string(query));
}

base::Result<Rows> Pool::Query(const base::Context& ctx, std::string_view query, Args args) const {
  auto connection = BX_TRY(Acquire(ctx));
  // The connection is handed on, not returned here as in Exec, because the rows still read from
  // it.
  return QueryOn(std::move(connection), ctx, query, args);
}

}  // namespace brendolax::db
