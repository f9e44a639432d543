// The shared core of the repository's areas: the database handle, the repository's lock,
// the caches, the secret store, the logger and the clock, with the helpers that run
// statements and transactions under the lock.
//
// Locking: reads take the lock for reading, writes for writing, and the writes whose
// statements must stand or fall together run in one transaction under it. Operations
// whose names end in Tx run on the transaction handle their caller passes and take no
// lock: only other repository operations, which already hold the writer lock, call them.
// The lock is not re-entrant and a waiting writer keeps new readers out, so no operation
// calls another that locks while it holds the lock.
//
// Each area (settings, media, clusters, ...) derives the core virtually, so that Repo,
// which derives every area, holds one core that all of them share. Areas are abstract
// (their destructors are pure): only Repo constructs the core.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <source_location>
#include <string>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/base/time.h"
#include "core/db/queries/db.h"
#include "core/db/queries/medium.h"
#include "core/db/queries/records.h"
#include "core/db/repo/read_mostly_map.h"
#include "core/db/repo/repo_lock.h"
#include "core/db/repo/write_gate.h"
// The operations report the SQL layer's errors as they are: callers test them with
// ErrNoRows() and IsConstraintError.
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

class SecretStore;

// The capture time to store: none for the zero time, which a metadata record without
// one decodes to. Stored, it would sort as the newest medium into the oldest section.
std::optional<base::Time> CaptureTime(const std::optional<base::Time>& ts);
// The sort key of a medium with this capture time and id; 0 (no key) without one.
int64_t SortKey(const std::optional<base::Time>& ts, int64_t id);
// The id the next medium inserted in `tx` takes, as AUTOINCREMENT would give it: with it
// known ahead, a row is inserted once with its sort key, which holds the id, instead of
// inserted and then updated (which the timeline's hours would count twice).
base::Result<int64_t> NextMediaId(const base::Context& ctx, const Db& tx);

class RepoCore {
 public:
  virtual ~RepoCore();
  RepoCore(const RepoCore&) = delete;
  RepoCore& operator=(const RepoCore&) = delete;

  // For tests (write_gate.h): every later write passes `gate`; nullptr for none. The
  // gate must outlive its use.
  void SetWriteGate(WriteGate* gate) { gate_.store(gate, std::memory_order_release); }

 protected:
  class TxEffects;

  RepoCore(Db db, base::Logger logger, std::shared_ptr<SecretStore> secrets, base::Clock& clock);

  std::shared_lock<RepoLock> ReadLock() { return std::shared_lock(mutex_); }
  // A write passes the test's gate, when one is set, before it locks.
  std::unique_lock<RepoLock> WriteLock(
      std::source_location operation = std::source_location::current()) {
    if (WriteGate* gate = gate_.load(std::memory_order_acquire)) PassGate(*gate, operation);
    return std::unique_lock(mutex_);
  }

  // One generated statement on q_ under the reader lock (Read) or the writer lock
  // (Write): Read<&Db::GetTrashedMedia>(ctx).
  template <auto kQuery, class... A>
  auto Read(const base::Context& ctx, const A&... args) {
    auto lock = ReadLock();
    return (q_.*kQuery)(ctx, args...);
  }
  template <auto kQuery, class... A>
  auto Write(const base::Context& ctx, const A&... args) {
    auto lock = WriteLock();
    return (q_.*kQuery)(ctx, args...);
  }

  // Runs `fn` in one transaction; the cache entries and secrets that the Tx operations
  // inside it write take effect when it commits. The caller holds the writer lock.
  base::Result<> RunTx(const std::function<base::Result<>(const Db&)>& fn);
  // Adds the changes `add` makes to the pending changes of the repository transaction
  // `tx` is bound to; a handle bound to no repository transaction makes them at once.
  base::Result<> Defer(const Db& tx, const std::function<void(TxEffects&)>& add);

  Db q_;
  RepoLock mutex_;
  base::Logger logger_;
  ReadMostlyMap<std::string, std::optional<std::string>> settings_cache_;
  ReadMostlyMap<int64_t, User> user_cache_;
  std::atomic<int64_t> cached_account_id_{0};
  std::shared_ptr<SecretStore> secrets_;
  base::Clock& clock_;

 private:
  static void PassGate(WriteGate& gate, const std::source_location& operation);

  std::atomic<WriteGate*> gate_{nullptr};
  std::mutex pending_mu_;
  std::map<const SqlTx*, TxEffects*> pending_;
};

}  // namespace brendolax::db
