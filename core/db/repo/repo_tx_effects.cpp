/*
 * Records the cache and secret changes of a transaction in two ordered lists and replays them
 * around its commit. Secrets are written before it, each after its previous value was read, so
 * that a failing store or a failed commit can be undone. Cache changes follow after it, in a
 * single Change call. Both lists are replayed in call order, so the last change of a key wins.
 */
#include "core/db/repo/repo_tx_effects.h"

#include <ranges>

namespace brendolax::db {

namespace {

base::Result<> WriteEntry(SecretStore& store, std::string_view key,
                          const std::optional<std::string>& value) {
  if (value) return store.Set(key, *value);
  return store.Remove(key);
}

}  // namespace

void RepoCore::TxEffects::Cache(std::string_view key, std::optional<std::string> value) {
  cache_.push_back({std::string(key), false, std::move(value)});
}

void RepoCore::TxEffects::Forget(std::string_view key) {
  cache_.push_back({std::string(key), true, std::nullopt});
}

void RepoCore::TxEffects::SetSecret(std::string_view key, std::string_view value) {
  secrets_.push_back({std::string(key), std::string(value)});
}

void RepoCore::TxEffects::RemoveSecret(std::string_view key) {
  secrets_.push_back({std::string(key), std::nullopt});
}

base::Result<> RepoCore::TxEffects::WriteSecrets(SecretStore& store) {
  for (const SecretChange& change : secrets_) {
    auto previous = store.Get(change.key);
    // A previous value that cannot be read counts as a failed write, because the entry could not
    // be restored later.
    auto written =
        previous ? WriteEntry(store, change.key, change.value) : base::Result<>(previous.error());
    if (!written) {
      UndoSecrets(store);
      return written;
    }
    // Noted only after the write succeeded, so the undo covers just the entries that were
    // replaced.
    replaced_.push_back({change.key, *std::move(previous)});
  }
  return base::Ok();
}

void RepoCore::TxEffects::UndoSecrets(SecretStore& store) {
  // Backwards, for keys changed more than once: if A became B and then C, the list holds A, B, and
  // the walk ends on A.
  for (const SecretChange& previous : std::views::reverse(replaced_)) {
    (void)WriteEntry(store, previous.key, previous.value);
  }
  replaced_.clear();
}

void RepoCore::TxEffects::ApplyCache(
    ReadMostlyMap<std::string, std::optional<std::string>>& cache) const {
  if (cache_.empty()) return;
  cache.Change([this](auto& map) {
    for (const CacheChange& change : cache_) {
      if (change.forget) {
        // A key the cache does not hold is already forgotten.
        if (auto it = map.find(change.key); it != map.end()) map.erase(it);
      } else {
        map.insert_or_assign(change.key, change.value);
      }
    }
  });
}

}  // namespace brendolax::db
