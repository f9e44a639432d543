/*
 * Reads and writes whole entries as byte vectors through the streaming calls of Cache, and holds
 * the errors that callers test for.
 */
#include "core/cache/cache.h"

namespace brendolax::cache {

const base::Error& ErrNotExist() {
  static const base::Error kErr("file does not exist");
  return kErr;
}

const base::Error& ErrEmptyEntry() {
  static const base::Error kErr("no bytes to store");
  return kErr;
}

base::Result<> PutByteSlice(Cache& cache, std::span<const uint8_t> bytes, const Key& key) {
  return cache.Put(key, std::make_unique<base::BytesReader>(bytes));
}

base::Result<std::vector<uint8_t>> GetByteSlice(Cache& cache, const Key& key) {
  std::unique_ptr<base::Reader> reader = BX_TRY(cache.Get(key));
  std::vector<uint8_t> out(64 * 1024);
  size_t filled = 0;
  for (;;) {
    // Grown before the read: an empty span could make Read return 0, which the loop takes for the
    // end.
    if (filled == out.size()) out.resize(out.size() * 2);
    const size_t n = BX_TRY(reader->Read(std::span(out).subspan(filled)));
    if (n == 0) break;
    filled += n;
  }
  out.resize(filled);
  return out;
}

}  // namespace brendolax::cache
