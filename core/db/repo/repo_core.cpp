/*
 * Runs the repository's transactions and holds back their side effects until the outcome is known.
 * RunTx registers a TxEffects under the transaction's pointer, and Defer, given a handle on that
 * transaction, adds to it instead of acting at once. Secrets are written as the last step inside
 * the transaction, cache entries after the commit. The free functions derive capture times, sort
 * keys and the next media id.
 */
#include "core/db/repo/repo_core.h"

#include <utility>

#include "core/base/scope_exit.h"
#include "core/db/repo/repo_tx_effects.h"
#include "core/db/repo/secret_store.h"
#include "core/db/sql/query_descriptor.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::db {

RepoCore::RepoCore(Db db, base::Logger logger, std::shared_ptr<SecretStore> secrets,
                   base::Clock& clock)
    : q_(std::move(db)), logger_(std::move(logger)), secrets_(std::move(secrets)), clock_(clock) {}

RepoCore::~RepoCore() = default;

void RepoCore::PassGate(WriteGate& gate, const std::source_location& operation) {
  // The gate's own writes go straight on.
  thread_local bool passing = false;
  if (passing) return;
  passing = true;
  const base::ScopeExit done([] { passing = false; });
  gate.Pass(operation.function_name());
}

base::Result<> RepoCore::RunTx(const std::function<base::Result<>(const Db&)>& fn) {
  TxEffects effects;
  bool secrets_written = false;
  auto committed = Tx(q_, [&](const Db& tx) -> base::Result<> {
    {
      std::lock_guard lock(pending_mu_);
      // The raw pointer is only a lookup key for Defer. The ScopeExit below removes the entry
      // before control goes back to Tx.
      pending_[tx.tx().get()] = &effects;
    }
    const base::ScopeExit unregister([this, key = tx.tx().get()] {
      std::lock_guard lock(pending_mu_);
      pending_.erase(key);
    });
    BX_TRY(fn(tx));
    BX_TRY(effects.WriteSecrets(*secrets_));
    secrets_written = true;
    return base::Ok();
  });
  if (!committed) {
    // The commit can still fail after the secrets were written, so they are undone here; the cache
    // has not been touched yet.
    if (secrets_written) effects.UndoSecrets(*secrets_);
    return committed;
  }
  effects.ApplyCache(settings_cache_);
  return base::Ok();
}

base::Result<> RepoCore::Defer(const Db& tx, const std::function<void(TxEffects&)>& add) {
  if (tx.tx()) {
    std::lock_guard lock(pending_mu_);
    if (auto it = pending_.find(tx.tx().get()); it != pending_.end()) {
      // `add` runs with pending_mu_ held, so it must not call Defer or RunTx itself: std::mutex is
      // not recursive.
      add(*it->second);
      return base::Ok();
    }
  }
  TxEffects now;
  add(now);
  BX_TRY(now.WriteSecrets(*secrets_));
  now.ApplyCache(settings_cache_);
  return base::Ok();
}

std::optional<base::Time> CaptureTime(const std::optional<base::Time>& ts) {
  if (!ts || ts->IsZero()) return std::nullopt;
  return ts;
}

int64_t SortKey(const std::optional<base::Time>& ts, int64_t id) {
  const std::optional<base::Time> capture = CaptureTime(ts);
  return capture ? utils::CalculateOrder(*capture, id) : 0;
}

base::Result<int64_t> NextMediaId(const base::Context& ctx, const Db& tx) {
  // One past the largest id ever used: AUTOINCREMENT's sequence, or the rows themselves
  // where the sequence has no entry yet.
  static constexpr query::One<int64_t> kNextMediaId{
      "-- name: NextMediaId :one\n"
      "SELECT max(IFNULL((SELECT seq FROM sqlite_sequence WHERE name = 'media'), 0),"
      " IFNULL((SELECT max(id) FROM media), 0)) + 1\n"};
  return kNextMediaId(tx, ctx);
}

}  // namespace brendolax::db
