// A bounded pool of connections to one database file.
//
// Every statement run on the pool borrows a connection for its own length (a query until
// its rows are closed); a transaction keeps one until it ends. Connections open on first
// need, up to a limit; a caller beyond it waits for one to come back, for its context to
// end, or for `max_wait`, after which it gets one beyond the limit (logged). So no wait
// lasts for ever, also under the background context: a thread holding connections may
// hand a read to another thread and join it. A thread that already holds a connection of
// the pool (inside a transaction, or with rows still open) never waits: it gets one
// beyond the limit at once, since the connection it waits for may be the one it holds. A
// few idle connections are kept open for the next callers.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/sql/connection.h"
#include "core/db/sql/dbtx.h"
#include "core/db/sql/sql_tx.h"

namespace brendolax::db {

struct PoolLimits {
  // Beyond what the threads of the program use at once (sync, uploads, the facade, the
  // media server, downloads), with room for a transaction that starts another.
  int max_open = 16;
  int max_idle = 4;
  // The longest a caller waits for a connection to come back before it gets one beyond
  // `max_open`: the waiter may be the one that the holders wait for.
  base::Duration max_wait = std::chrono::seconds(1);
};

class Pool : public DBTX, public std::enable_shared_from_this<Pool> {
 public:
  // Opens no connection yet.
  static std::shared_ptr<Pool> Open(std::string path, ConnectionOptions options,
                                    PoolLimits limits = {});
  ~Pool() override;

  // Borrows a connection; it returns to the pool when the last copy of the pointer goes.
  base::Result<std::shared_ptr<Connection>> Acquire(const base::Context& ctx) const;

  // Makes sure a connection can be opened (and opens the first).
  base::Result<> Ping(const base::Context& ctx) const;

  // A new transaction on a connection of its own.
  base::Result<std::shared_ptr<SqlTx>> BeginTx(const base::Context& ctx,
                                               TxMode mode = TxMode::kImmediate) const;

  // Closes the idle connections at once and the borrowed ones as they come back; every
  // later call fails with ErrDatabaseClosed().
  base::Result<> Close();

  const std::string& path() const { return path_; }
  int OpenConnections() const;

 protected:
  base::Result<ExecResult> Exec(const base::Context& ctx, std::string_view query,
                                Args args) const override;
  base::Result<Stmt> Prepare(const base::Context& ctx, std::string_view query) const override;
  base::Result<Rows> Query(const base::Context& ctx, std::string_view query,
                           Args args) const override;

 private:
  Pool(std::string path, ConnectionOptions options, PoolLimits limits);
  void Return(Connection* connection, std::thread::id borrower) const;
  // Called with mu_ held, before the connection is handed out.
  std::shared_ptr<Connection> Lend(std::unique_ptr<Connection> connection) const;

  const std::string path_;
  const ConnectionOptions options_;
  const PoolLimits limits_;

  // The pool is shared by every handle and thread; its state changes under this lock.
  mutable std::mutex mu_;
  mutable std::condition_variable returned_;
  mutable std::vector<std::unique_ptr<Connection>> idle_;
  mutable int open_ = 0;  // idle, lent and being opened
  // Connections lent, per borrowing thread.
  mutable std::unordered_map<std::thread::id, int> lent_to_;
  bool closed_ = false;
};

}  // namespace brendolax::db
