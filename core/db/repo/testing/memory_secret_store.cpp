/*
 * Keeps the entries in a map behind one mutex that every method takes, so a test can switch
 * failures on while another thread uses the store. One switch governs Get, the other Set and
 * Remove, and a refused change returns before the map is touched.
 */
#include "core/db/repo/testing/memory_secret_store.h"

namespace brendolax::db::testing {

base::Result<std::optional<std::string>> MemorySecretStore::Get(std::string_view name) {
  std::lock_guard lock(mu_);
  if (fail_reads_) return base::Error("secret store unavailable");
  auto it = entries_.find(name);
  // A missing entry is a successful read of nothing, unlike the error above.
  if (it == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

base::Result<> MemorySecretStore::Set(std::string_view name, std::string_view value) {
  std::lock_guard lock(mu_);
  if (fail_changes_) return base::Error("secret store unavailable");
  entries_.insert_or_assign(std::string(name), std::string(value));
  return base::Ok();
}

base::Result<> MemorySecretStore::Remove(std::string_view name) {
  std::lock_guard lock(mu_);
  if (fail_changes_) return base::Error("secret store unavailable");
  if (auto it = entries_.find(name); it != entries_.end()) entries_.erase(it);
  return base::Ok();
}

std::map<std::string, std::string> MemorySecretStore::Entries() const {
  std::lock_guard lock(mu_);
  // Copied by range because the member's comparator makes it a different map type.
  return {entries_.begin(), entries_.end()};
}

void MemorySecretStore::FailReads(bool fail) {
  std::lock_guard lock(mu_);
  fail_reads_ = fail;
}

void MemorySecretStore::FailChanges(bool fail) {
  std::lock_guard lock(mu_);
  fail_changes_ = fail;
}

}  // namespace brendolax::db::testing
