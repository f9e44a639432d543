// A secret store in memory for tests, which can be told to fail its reads or its changes.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/db/repo/secret_store.h"

namespace brendolax::db::testing {

class MemorySecretStore : public SecretStore {
 public:
  base::Result<std::optional<std::string>> Get(std::string_view name) override;
  base::Result<> Set(std::string_view name, std::string_view value) override;
  base::Result<> Remove(std::string_view name) override;

  // The entries as they stand, without going through Get.
  std::map<std::string, std::string> Entries() const;

  void FailReads(bool fail);
  void FailChanges(bool fail);

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string, std::less<>> entries_;
  bool fail_reads_ = false;
  bool fail_changes_ = false;
};

}  // namespace brendolax::db::testing
