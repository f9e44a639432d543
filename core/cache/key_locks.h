// Per-entry mutual exclusion for the access cache: a fixed set of mutexes, one chosen by
// an entry's type and reference (the identity of its table row), so that an entry's file
// and its row change together. Without it an eviction that removes a file and then its
// row can interleave with a store of the same entry, leaving a stored file without a
// row, which is never evicted again.
//
// Hold at most one at a time: two entries may share a mutex.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/cache/key.h"

namespace brendolax::cache {

class KeyLocks {
 public:
  [[nodiscard]] std::unique_lock<std::mutex> Lock(const Key& key) {
    const size_t h = std::hash<int64_t>()(key.reference) * 31 + std::hash<int64_t>()(key.type);
    return std::unique_lock(mutexes_[h % mutexes_.size()]);
  }

 private:
  std::array<std::mutex, 64> mutexes_;
};

}  // namespace brendolax::cache
