/*
 * Joins cached files to the rows that count them. Reads look for the file first, then either queue
 * an access time in touches_ or drop the row; stores write the row and add their size to
 * total_bound_. When that bound no longer proves the total within the limit, Put reads the real
 * total and may call RunCleanup, which evicts through Delete. Delete takes the lock of the entry
 * it removes, so RunCleanup must be called with no entry lock held.
 */
#include "core/cache/access_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "core/base/format.h"
#include "core/cache/cache_files.h"
#include "core/utils/path_error.h"
#include "core/utils/text/clean_path.h"

namespace brendolax::cache {

namespace {

// Bookkeeping outlives any caller: only DeleteAllReps reads on its caller's context.
base::Context Bg() { return base::Context::Background(); }

// The text after the last dot of the path's last element.
std::string ExtensionOf(const std::string& path) {
  // Only the last element counts, so a dot in a folder's name gives no extension: "a.b/c" yields
  // "", "x.tar.gz" yields "gz" and ".hidden" yields "hidden".
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

}  // namespace

Key MapCacheToKey(const db::CacheAccessStat& row) {
  return Key{row.type, row.reference, row.part, row.extension, ""};
}

AccessCache::AccessCache(std::shared_ptr<db::Repo> repo, std::shared_ptr<FileSystemCache> files,
                         base::Logger logger)
    : repo_(std::move(repo)), files_(std::move(files)), logger_(std::move(logger)) {}

// A destructor has no way to return the failure, so it is logged; the times lost affect only the
// order of later evictions.
AccessCache::~AccessCache() {
  if (auto written = WriteAccessTimes(); !written) {
    logger_.Warn("failed to write cache access times", "error", written.error().Message());
  }
}

std::shared_ptr<AccessCache> NewAccessCache(std::shared_ptr<db::Repo> repo,
                                            std::shared_ptr<FileSystemCache> files,
                                            base::Logger logger) {
  return std::make_shared<AccessCache>(std::move(repo), std::move(files), std::move(logger));
}

// Both callers hold the entry's lock, so no store of the same entry comes between the miss and the
// deletion. The deletion's result is dropped because the caller reports the miss in any case.
void AccessCache::ForgetMissing(const Key& key) {
  // One row counts every segment of a video: a segment not fetched yet leaves the row to
  // the others.
  if (key.type == kCacheTypeChunk && files_->HasAnyChunk(key)) return;
  (void)repo_->CacheDelete(Bg(), key.type, key.reference);
}

base::Result<std::unique_ptr<base::Reader>> AccessCache::Get(const Key& key) {
  auto lock = key_locks_.Lock(key);
  auto reader = files_->Get(key);
  if (!reader) {
    ForgetMissing(key);
    return reader;
  }
  // On a failed touch the reader goes out of scope here and is closed.
  BX_TRY(Touch(key));
  return reader;
}

// Add answers whether the pending times are due. Most of the cost of a hit is thus put off, and
// the hit that finds them due writes the whole batch and returns its failure.
base::Result<> AccessCache::Touch(const Key& key) {
  if (!touches_.Add(key.type, key.reference, repo_->CacheAccessTime())) return base::Ok();
  return WriteAccessTimes();
}

base::Result<> AccessCache::WriteAccessTimes() {
  // Held from Take to Restore: a store recorded in between could not forget a time already taken,
  // and that older time would then overwrite the store's.
  std::unique_lock order(order_mu_);
  const std::vector<db::CacheTouchParams> touches = touches_.Take();
  if (touches.empty()) return base::Ok();
  base::Result<> written = repo_->CacheTouch(Bg(), touches);
  if (!written) touches_.Restore(touches);
  return written;
}

base::Result<> AccessCache::Record(const Key& key, int64_t size, std::string_view extension,
                                   int64_t replaced) {
  // Shared, so that stores of different entries need not wait for one another here; only the
  // writer of the pending times shuts them out.
  std::shared_lock order(order_mu_);
  // The store's own time, taken below, is newer than any pending hit's.
  touches_.Forget(key.type, key.reference);
  return repo_->CachePut(Bg(), key.type, key.reference, key.part, size, extension, replaced);
}

// A string cannot carry the error of a failed touch, and the path is good without it, so unlike
// Get this ignores the failure.
std::string AccessCache::GetAsPath(const Key& key) {
  auto lock = key_locks_.Lock(key);
  std::string path = files_->GetAsPath(key);
  if (path.empty()) {
    ForgetMissing(key);
  } else {
    (void)Touch(key);
  }
  return path;
}

base::Result<> AccessCache::Put(const Key& key, std::unique_ptr<base::Reader> reader) {
  auto lock = key_locks_.Lock(key);
  const FileSystemCache::Stored stored = BX_TRY(files_->Store(key, std::move(reader)));
  base::Result<> recorded = Record(key, stored.size, key.extension, stored.replaced);
  // The full size is added even when it replaced other bytes, so the bound errs on the high side,
  // which costs no more than an extra reading of the total.
  total_bound_.Recorded(stored.size);
  // A clean-up locks the entries it evicts, one at a time.
  lock.unlock();
  // "150sq" entries count in the total but never start a clean-up.
  if (key.type <= kCacheTypeThumbSquare) return recorded;
  const int64_t max_size = max_size_.load();
  if (const auto bound = total_bound_.Bound(); bound && *bound <= max_size) return recorded;
  // Taken before the total is read, so that Resync can account for stores recorded during the
  // reading, which the total may lack.
  const int64_t mark = total_bound_.Mark();
  auto total = repo_->CacheGetTotalSize(Bg());
  if (!total) return base::Errorf("failed to get total size: %w", total.error());
  total_bound_.Resync(*total, mark);
  // Only the excess is asked for: a total of 130 under a limit of 120 asks for 10 bytes.
  if (*total > max_size) return RunCleanup(*total - max_size);
  return recorded;
}

base::Result<> AccessCache::Delete(const Key& key) {
  auto lock = key_locks_.Lock(key);
  base::Result<> removed =
      key.type == kCacheTypeChunk ? files_->DeleteAllChunks(key) : files_->Delete(key);
  logger_.Debug("deleting cache key", "key", key.String());
  // A file that could not be removed keeps its row, so its bytes stay counted and a later clean-up
  // can pick it again.
  BX_TRY(std::move(removed));
  return repo_->CacheDelete(Bg(), key.type, key.reference);
}

base::Result<> AccessCache::MoveFileIntoCache(const std::string& src, const Key& key) {
  logger_.Debug("moving file into cache", "src", src, "key", key.String());
  struct stat st {};
  // Measured before anything is recorded, so a missing source leaves the table untouched.
  if (::stat(src.c_str(), &st) != 0) return utils::PathError("stat", src, errno);
  auto lock = key_locks_.Lock(key);
  // A file rendered straight into its cache path has already replaced the one before.
  const bool in_place = utils::CleanPath(src) == files_->KeyToPath(key);
  const int64_t replaced = in_place ? 0 : files_->Size(key);
  // The row comes before the move: a row without a file is dropped when the entry is read, while a
  // file without a row would be neither counted nor evicted.
  BX_TRY(Record(key, st.st_size, ExtensionOf(src), replaced));
  // No clean-up starts here; an excess waits for the next Put of an evictable type.
  total_bound_.Recorded(st.st_size);
  return files_->MoveFileIntoCache(src, key);
}

base::Result<> AccessCache::ClearAll() {
  base::Result<> cleared = files_->ClearAll();
  if (!cleared) return base::Errorf("failed to clear cache: %w", cleared.error());
  // The pending times belong to entries whose files are now gone.
  touches_.Clear();
  return repo_->CacheDeleteAll(Bg());
}

bool AccessCache::IsKnownRow(const db::CacheAccessStat& row) {
  if (IsKnownCacheType(row.type)) return true;
  // Another build wrote it: its files are that build's to find, so row and files stay.
  logger_.Warn("skipping cache row of an unknown type", "type", row.type, "reference",
               row.reference);
  return false;
}

base::Result<> AccessCache::DeleteAllReps(const base::Context& ctx, int64_t reference) {
  auto rows = repo_->CacheGetAllByReference(ctx, reference);
  if (!rows) return base::Errorf("error getting all cache reps: %w", rows.error());
  for (const db::CacheAccessStat& row : *rows) {
    if (IsKnownRow(row)) BX_TRY(Delete(MapCacheToKey(row)));
  }
  return base::Ok();
}

base::Result<> AccessCache::RunCleanup(int64_t bytes) {
  // A failure here ends the clean-up, since the rows would otherwise be picked by outdated times.
  BX_TRY(WriteAccessTimes());
  const std::vector<db::CacheAccessStat> rows =
      BX_TRY(repo_->CacheGetEvictableKeys(Bg(), kCleanupBatch));
  int64_t freed = 0;
  for (const db::CacheAccessStat& row : rows) {
    if (!IsKnownRow(row)) continue;
    freed += row.size;
    BX_TRY(Delete(MapCacheToKey(row)));
    // Tested after the deletion, so even a request for 0 bytes evicts one entry. With rows of 5,
    // 40 and 40 and 10 bytes to free, the first brings 5, the second 45, and the third stays.
    if (freed >= bytes) break;
  }
  return base::Ok();
}

// Rows of unknown types are dropped after the limit is applied, so fewer keys than `limit` may
// come back although more rows exist.
base::Result<std::vector<Key>> AccessCache::EvictableKeys(int64_t limit) {
  BX_TRY(WriteAccessTimes());
  auto rows = repo_->CacheGetEvictableKeys(Bg(), limit);
  if (!rows) return base::Errorf("error getting evictable keys: %w", rows.error());
  std::vector<Key> keys;
  keys.reserve(rows->size());
  for (const db::CacheAccessStat& row : *rows) {
    if (IsKnownRow(row)) keys.push_back(MapCacheToKey(row));
  }
  return keys;
}

}  // namespace brendolax::cache
