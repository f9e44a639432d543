// The changes a repository transaction makes outside the database: settings cache
// entries and secret entries. They are collected while its statements run and made
// only when it commits, so that a rolled-back transaction leaves the cache and the
// secret store as they were.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/db/repo/read_mostly_map.h"
#include "core/db/repo/repo_core.h"
#include "core/db/repo/secret_store.h"

namespace brendolax::db {

class RepoCore::TxEffects {
 public:
  // The cache entry of `key` becomes `value` (nothing: the absent mark).
  void Cache(std::string_view key, std::optional<std::string> value);
  // The cache forgets `key`: the next read goes to the database.
  void Forget(std::string_view key);
  void SetSecret(std::string_view key, std::string_view value);
  void RemoveSecret(std::string_view key);

  // Writes the secret changes in order, before the commit, so that a store that fails
  // rolls the transaction back. Restores the entries already written when one fails.
  base::Result<> WriteSecrets(SecretStore& store);
  // Puts back what WriteSecrets replaced, after a commit that failed. Best effort: a
  // store that fails here failed moments ago and will not be asked again.
  void UndoSecrets(SecretStore& store);
  // The cache changes as one step, after the commit.
  void ApplyCache(ReadMostlyMap<std::string, std::optional<std::string>>& cache) const;

 private:
  struct CacheChange {
    std::string key;
    bool forget = false;
    std::optional<std::string> value;
  };
  struct SecretChange {
    std::string key;
    std::optional<std::string> value;  // nothing: remove the entry
  };

  std::vector<CacheChange> cache_;
  std::vector<SecretChange> secrets_;
  std::vector<SecretChange> replaced_;  // the previous entries, in writing order
};

}  // namespace brendolax::db
