#include "core/db/repo/repo.h"

#include <sqlite3.h>

#include <utility>

#include "core/db/repo/repo_tx_effects.h"
#include "core/db/sql/sql_error.h"

namespace brendolax::db {

bool IsConstraintError(const base::Error& err) {
  const auto* detail = err.As<SqliteError>();
  return detail != nullptr && detail->code == SQLITE_CONSTRAINT;
}

Repo::Repo(Db db, base::Logger logger, std::shared_ptr<SecretStore> secrets, base::Clock& clock)
    : q_(std::move(db)), logger_(std::move(logger)), secrets_(std::move(secrets)), clock_(clock) {
  WriteDefaults();
  MoveSecretRows();
}

base::Result<> Repo::Close() {
  auto lock = WriteLock();
  return q_.Close();
}

base::Result<> Repo::RunTx(const std::function<base::Result<>(const Db&)>& fn) {
  TxEffects effects;
  bool secrets_written = false;
  auto committed = Tx(q_, [&](const Db& tx) -> base::Result<> {
    {
      std::lock_guard lock(pending_mu_);
      pending_[tx.tx().get()] = &effects;
    }
    struct Unregister {
      Repo& repo;
      const SqlTx* tx;
      ~Unregister() {
        std::lock_guard lock(repo.pending_mu_);
        repo.pending_.erase(tx);
      }
    } unregister{*this, tx.tx().get()};
    BX_TRY(fn(tx));
    BX_TRY(effects.WriteSecrets(*secrets_));
    secrets_written = true;
    return base::Ok();
  });
  if (!committed) {
    if (secrets_written) effects.UndoSecrets(*secrets_);
    return committed;
  }
  effects.ApplyCache(settings_cache_);
  return base::Ok();
}

base::Result<> Repo::Defer(const Db& tx, const std::function<void(TxEffects&)>& add) {
  if (tx.tx()) {
    std::lock_guard lock(pending_mu_);
    if (auto it = pending_.find(tx.tx().get()); it != pending_.end()) {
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

Repo NewRepo(Db db, base::Logger logger) {
  auto secrets = LibrarySecretStore(db.path());
  return Repo(std::move(db), std::move(logger), std::move(secrets));
}

}  // namespace brendolax::db
