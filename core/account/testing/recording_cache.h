// A media cache for the account service's tests: it only counts how often it was emptied,
// and can be told to fail doing so.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/cache/cache.h"

namespace brendolax::account::testing {

class RecordingCache : public cache::Cache {
 public:
  std::atomic<int> clears{0};
  bool fail_clear = false;

  base::Result<> ClearAll() override;
  base::Result<> Delete(const cache::Key&) override;
  base::Result<std::unique_ptr<base::Reader>> Get(const cache::Key&) override;
  bool Has(const cache::Key&) override { return false; }
  base::Result<> Put(const cache::Key&, std::unique_ptr<base::Reader>) override;
  std::string Reference(const cache::Key&) override { return ""; }
  int64_t Size(const cache::Key&) override { return 0; }
};

}  // namespace brendolax::account::testing
