// The key-addressed store of cached files, and the two helpers that put and get a whole
// entry as bytes. The file-system cache and the access cache both implement it; the
// rest of the system holds the access cache.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/io.h"
#include "core/cache/key.h"

namespace brendolax::cache {

// The failure of reading an entry that is not in the cache; test with Is.
const base::Error& ErrNotExist();
// The failure of storing an entry without a single byte, which would never count as
// present; test with Is.
const base::Error& ErrEmptyEntry();

class Cache {
 public:
  virtual ~Cache() = default;

  // Removes every entry.
  [[nodiscard]] virtual base::Result<> ClearAll() = 0;
  [[nodiscard]] virtual base::Result<> Delete(const Key& key) = 0;
  // An open reader of the entry; a missing (or empty) entry fails with ErrNotExist.
  [[nodiscard]] virtual base::Result<std::unique_ptr<base::Reader>> Get(const Key& key) = 0;
  virtual bool Has(const Key& key) = 0;
  // Stores everything `reader` yields; the reader is released on every way out.
  [[nodiscard]] virtual base::Result<> Put(const Key& key,
                                           std::unique_ptr<base::Reader> reader) = 0;
  // The file path of the key, present or not.
  virtual std::string Reference(const Key& key) = 0;
  // The entry's size in bytes; 0 when it cannot be read.
  virtual int64_t Size(const Key& key) = 0;
};

// Stores `bytes` under the key.
[[nodiscard]] base::Result<> PutByteSlice(Cache& cache, std::span<const uint8_t> bytes,
                                          const Key& key);
// The whole entry.
[[nodiscard]] base::Result<std::vector<uint8_t>> GetByteSlice(Cache& cache, const Key& key);

}  // namespace brendolax::cache
