/*
 * Stores nothing: a put or delete succeeds, a lookup misses, and a clear is counted before the
 * failure switch is read, so attempts that fail count as well.
 */
#include "core/account/testing/recording_cache.h"

namespace brendolax::account::testing {

base::Result<> RecordingCache::ClearAll() {
  ++clears;
  if (fail_clear) return base::Error("failed to clear cache: disk gone");
  return base::Ok();
}

base::Result<> RecordingCache::Delete(const cache::Key&) { return base::Ok(); }

base::Result<std::unique_ptr<base::Reader>> RecordingCache::Get(const cache::Key&) {
  return cache::ErrNotExist();
}

base::Result<> RecordingCache::Put(const cache::Key&, std::unique_ptr<base::Reader>) {
  return base::Ok();
}

}  // namespace brendolax::account::testing
