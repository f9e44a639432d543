// The access cache: the file-system cache with the repository's cache-access table, so
// that the recorded size of the cached files stays under a limit. Each store records
// its size and the time of the last access; a store of an evictable type (every type
// but "150sq") that pushes the recorded total over the limit evicts the least recently
// used entries until the excess is freed.
//
// A hit's access time is written later, with the hits after it (PendingTouches), and in
// any case before the table is asked what to evict, so that eviction chooses as if every
// time had been written at once. A store drops the pending time of its entry under
// `order_mu_` held shared, and the pending times are written under it held exclusively,
// so that an older hit's time never overwrites a newer store's.
//
// A row stands for every file of its type and reference: one file for most types, the
// medium's folder for originals, and every segment file of a video for chunks, so
// deleting a chunk row's key removes all segments of that video.
//
// The table's total is read only when a clean-up may be due (see TotalSizeBound), which
// assumes that the table is written through this object alone.
//
// An entry's file and row change together under that entry's lock (KeyLocks); the
// table statements take the repository's lock. Two clean-ups at once may pick the same
// rows, which is harmless because deleting a missing file or row succeeds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/cache/cache.h"
#include "core/cache/filesystem.h"
#include "core/cache/key_locks.h"
#include "core/cache/pending_touches.h"
#include "core/cache/total_bound.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo.h"

namespace brendolax::cache {

inline constexpr int64_t kDefaultMaxCacheSize = int64_t{1} << 30;  // 1 GiB
// Most rows one clean-up reads and evicts.
inline constexpr int64_t kCleanupBatch = 1000;

class AccessCache : public Cache {
 public:
  // `logger` gets the cache's debug lines.
  AccessCache(std::shared_ptr<db::Repo> repo, std::shared_ptr<FileSystemCache> files,
              base::Logger logger);
  // Writes the access times still pending.
  ~AccessCache() override;

  // Removes every cached file (the directory's other tenants, the log file and the
  // crash events, stay) and then every row; when the files cannot be removed the
  // table stays as it was.
  base::Result<> ClearAll() override;
  // Removes the file (all segments for a chunk key), then its row.
  base::Result<> Delete(const Key& key) override;
  // A failed read drops the row (for a video segment, only when no segment of that
  // video is left); a successful one marks the entry as used, and fails (releasing the
  // reader) when it is the one to write the pending marks and that fails.
  base::Result<std::unique_ptr<base::Reader>> Get(const Key& key) override;
  bool Has(const Key& key) override { return files_->Has(key); }
  base::Result<> Put(const Key& key, std::unique_ptr<base::Reader> reader) override;
  std::string Reference(const Key& key) override { return files_->Reference(key); }
  int64_t Size(const Key& key) override { return files_->Size(key); }

  // The path of a present entry, whose row is marked as used; empty for an absent one,
  // whose row is dropped as by Get.
  std::string GetAsPath(const Key& key);
  // Records the source's size and extension for the key, then moves it into place.
  [[nodiscard]] base::Result<> MoveFileIntoCache(const std::string& src, const Key& key);
  // Deletes every recorded entry of the reference, of every type, stopping at the first
  // failure. Here and in the clean-up, rows of a type this build does not know are
  // passed over with a warning.
  [[nodiscard]] base::Result<> DeleteAllReps(const base::Context& ctx, int64_t reference);
  // Evicts the least recently used entries until `bytes` are freed (at least one entry
  // when any is evictable, at most kCleanupBatch).
  [[nodiscard]] base::Result<> RunCleanup(int64_t bytes);
  [[nodiscard]] base::Result<std::vector<Key>> EvictableKeys(int64_t limit);
  void SetMaxSize(int64_t bytes) { max_size_.store(bytes); }
  // Writes the access times of the hits not written yet; on failure they stay pending.
  [[nodiscard]] base::Result<> WriteAccessTimes();

 private:
  // Marks the entry as used now, writing the pending marks when they are due.
  [[nodiscard]] base::Result<> Touch(const Key& key);
  // Writes the row of a store of `size` bytes that replaced `replaced` bytes.
  [[nodiscard]] base::Result<> Record(const Key& key, int64_t size, std::string_view extension,
                                      int64_t replaced);
  // Drops the row of an entry found missing.
  void ForgetMissing(const Key& key);
  // False, with a warning, for a row of a type this build does not know.
  bool IsKnownRow(const db::CacheAccessStat& row);

  std::shared_ptr<db::Repo> repo_;
  std::shared_ptr<FileSystemCache> files_;
  base::Logger logger_;
  std::atomic<int64_t> max_size_{kDefaultMaxCacheSize};
  TotalSizeBound total_bound_;
  KeyLocks key_locks_;
  PendingTouches touches_;
  std::shared_mutex order_mu_;
};

// The key a row stands for: its type, reference, part and extension, no file name (for
// an original, the medium's whole folder).
Key MapCacheToKey(const db::CacheAccessStat& row);

std::shared_ptr<AccessCache> NewAccessCache(std::shared_ptr<db::Repo> repo,
                                            std::shared_ptr<FileSystemCache> files,
                                            base::Logger logger = base::DefaultLogger());

}  // namespace brendolax::cache
