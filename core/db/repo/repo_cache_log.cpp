// The cache-access rows of the media cache and the log records table.
#include "core/db/repo/repo_cache_log.h"

#include "core/db/repo/cache_epoch.h"

namespace brendolax::db {

namespace {

// How long log records are kept.
constexpr base::Duration kLogRetention = base::hours(72);

// Whole microseconds since 1970, rounded down also before it.
int64_t UnixMicros(const base::Time& time) {
  // The seconds may be negative while the nanoseconds count up from them: 1.5 microseconds before
  // 1970 is second -1 plus 999,998,500 ns, which gives -1,000,000 + 999,998 = -2.
  return time.Unix() * 1'000'000 + time.Nanosecond() / 1000;
}

}  // namespace

// Pure virtual in the header, yet the body is needed: the destructor of a derived class calls it.
RepoCacheLog::~RepoCacheLog() = default;

base::Result<> RepoCacheLog::CachePut(const base::Context& ctx, int64_t type, int64_t reference,
                                      int64_t part, int64_t size, std::string_view extension,
                                      int64_t replaced) {
  // The access time is taken once the lock is held, in the order of the writes.
  auto lock = WriteLock();
  // The sums are left to the query: a chunk row of 300 bytes that gets a put of 100 over a chunk
  // file of 80 ends at 320.
  return q_.CacheAccessPut(
      ctx, CacheAccessPutParams{type, reference, part, size, SinceCacheEpoch(clock_),
                                std::string(extension), replaced});
}

base::Result<> RepoCacheLog::CacheDelete(const base::Context& ctx, int64_t type,
                                         int64_t reference) {
  return Write<&Db::CacheAccessDelete>(ctx, CacheAccessDeleteParams{type, reference});
}

// Takes no lock. The caller can note the time of a use now and hand it to CacheTouch later, so by
// then the row may carry a newer time.
int64_t RepoCacheLog::CacheAccessTime() { return SinceCacheEpoch(clock_); }

base::Result<> RepoCacheLog::CacheTouch(const base::Context& ctx,
                                        std::span<const CacheTouchParams> touches) {
  // One lock and one transaction hold the whole batch; BX_TRY leaves at the first failing touch
  // and the ones after it are not tried.
  auto lock = WriteLock();
  return RunTx([&](const Db& tx) -> base::Result<> {
    for (const CacheTouchParams& touch : touches) BX_TRY(tx.CacheTouch(ctx, touch));
    return base::Ok();
  });
}

base::Result<std::vector<CacheAccessStat>> RepoCacheLog::CacheGetEvictableKeys(
    const base::Context& ctx, int64_t limit) {
  return Read<&Db::CacheEvictableKeys>(ctx, limit);
}

base::Result<int64_t> RepoCacheLog::CacheGetTotalSize(const base::Context& ctx) {
  return Read<&Db::CacheTotalSize>(ctx);
}

base::Result<std::vector<CacheAccessStat>> RepoCacheLog::CacheGetAllByReference(
    const base::Context& ctx, int64_t reference) {
  return Read<&Db::CacheGetAllByReference>(ctx, reference);
}

base::Result<> RepoCacheLog::CacheDeleteAll(const base::Context& ctx) {
  return Write<&Db::CacheDeleteAll>(ctx);
}

base::Result<> RepoCacheLog::InsertLog(const base::Context& ctx, const base::Time& time,
                                       int64_t level, std::string_view message,
                                       std::string_view attributes) {
  return Write<&Db::InsertLog>(
      ctx, InsertLogParams{UnixMicros(time), level, std::string(message), std::string(attributes)});
}

base::Result<std::vector<Log>> RepoCacheLog::GetLogs(const base::Context& ctx, int64_t min_level) {
  return Read<&Db::GetLogs>(ctx, min_level);
}

base::Result<> RepoCacheLog::ClearLogs(const base::Context& ctx) {
  return Write<&Db::ClearLogs>(ctx);
}

base::Result<> RepoCacheLog::CleanupLogs(const base::Context& ctx) {
  // The cutoff passes through the same UnixMicros as the times InsertLog stores, so both sides of
  // the comparison are in microseconds. With 72 hours kept, a record 73 hours old goes and one 71
  // hours old stays.
  return Write<&Db::CleanUpLogs>(ctx, UnixMicros(clock_.Now().Add(-kLogRetention)));
}

}  // namespace brendolax::db
