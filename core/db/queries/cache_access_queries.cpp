/*
 * Runs the SQL on cache_access_stat. Each statement is a constexpr descriptor typed by its
 * parameters and its row, and each method hands its descriptor the area's Runner(), the context
 * and the arguments. Parameters bind by position, so the order in a Fields() tuple has to follow
 * the question marks of its statement.
 */
#include "core/db/queries/cache_access_queries.h"

#include <optional>

namespace brendolax::db {

namespace {

using Ctx = base::Context;
using Stats = base::Result<std::vector<CacheAccessStat>>;

// Shared by the three readers of whole rows, so a column added or moved here has to be matched in
// CacheAccessStat.
#define BX_CACHE_STAT_SELECT \
  "SELECT type, reference, part, size, accessed_at, extension FROM cache_access_stat"

// In the update, the bare size and part are the stored row's and excluded.size the new
// store's; the last parameter is the size of the chunk file it replaced.
constexpr query::Exec<CacheAccessPutParams> kCacheAccessPut{
    "-- name: CacheAccessPut :exec\n"
    "INSERT INTO cache_access_stat (type, reference, part, size, accessed_at, extension)"
    " VALUES (?,?,?,?,?,?) ON CONFLICT DO UPDATE SET size = CASE WHEN part = -1 THEN"
    " excluded.size ELSE MAX(size + excluded.size - ?, excluded.size) END,"
    " accessed_at = excluded.accessed_at\n"};
// Changes only the time; an object without a row is left without one, and that is no error.
constexpr query::Exec<CacheTouchParams> kCacheTouch{
    "-- name: CacheTouch :exec\n"
    "UPDATE cache_access_stat SET accessed_at = ? WHERE type = ? AND reference = ?\n"};
constexpr query::Exec<CacheAccessDeleteParams> kCacheAccessDelete{
    "-- name: CacheAccessDelete :exec\n"
    "DELETE FROM cache_access_stat WHERE type = ? AND reference = ?\n"};
constexpr query::Exec<> kCacheDeleteAll{
    "-- name: CacheDeleteAll :exec\n"
    "DELETE FROM cache_access_stat\n"};
// The sum of no rows is NULL, read as absent.
constexpr query::One<std::optional<int64_t>> kCacheTotalSize{
    "-- name: CacheTotalSize :one\n"
    "SELECT CAST(SUM(size) as INTEGER) FROM cache_access_stat\n"};
// The type is tested before the limit applies, so old thumbnails take up none of the places. The
// limit counts rows, not bytes.
constexpr query::Many<CacheAccessStat, int64_t> kCacheEvictableKeys{
    "-- name: CacheEvictableKeys :many\n" BX_CACHE_STAT_SELECT
    " WHERE type > 10 ORDER BY accessed_at ASC LIMIT ?\n"};
constexpr query::Many<CacheAccessStat> kCacheGetAll{
    "-- name: CacheGetAll :many\n" BX_CACHE_STAT_SELECT " ORDER BY accessed_at ASC\n"};
constexpr query::Many<CacheAccessStat, int64_t> kCacheGetAllByReference{
    "-- name: CacheGetAllByReference :many\n" BX_CACHE_STAT_SELECT " WHERE reference = ?\n"};

#undef BX_CACHE_STAT_SELECT

}  // namespace

// The replaced bytes matter only when a chunk row exists; a first insert ignores them. With 800
// bytes stored, a chunk of 260 over one of 200 gives 800 + 260 - 200 = 860. With 5 stored, a chunk
// of 20 over one of 30 would give -5, so the row takes 20.
base::Result<> CacheAccessQueries::CacheAccessPut(const Ctx& ctx,
                                                  const CacheAccessPutParams& arg) const {
  return kCacheAccessPut(Runner(), ctx, arg);
}
base::Result<> CacheAccessQueries::CacheTouch(const Ctx& ctx, const CacheTouchParams& arg) const {
  return kCacheTouch(Runner(), ctx, arg);
}
base::Result<> CacheAccessQueries::CacheAccessDelete(const Ctx& ctx,
                                                     const CacheAccessDeleteParams& arg) const {
  return kCacheAccessDelete(Runner(), ctx, arg);
}
base::Result<> CacheAccessQueries::CacheDeleteAll(const Ctx& ctx) const {
  return kCacheDeleteAll(Runner(), ctx);
}
base::Result<int64_t> CacheAccessQueries::CacheTotalSize(const Ctx& ctx) const {
  // A sum without grouping yields one row even for an empty table, so that case arrives as an
  // absent value and not as an error. A failed query returns here and is not mistaken for a total
  // of 0.
  const std::optional<int64_t> total = BX_TRY(kCacheTotalSize(Runner(), ctx));
  return total.value_or(0);
}
Stats CacheAccessQueries::CacheEvictableKeys(const Ctx& ctx, int64_t limit) const {
  return kCacheEvictableKeys(Runner(), ctx, limit);
}
Stats CacheAccessQueries::CacheGetAll(const Ctx& ctx) const { return kCacheGetAll(Runner(), ctx); }
Stats CacheAccessQueries::CacheGetAllByReference(const Ctx& ctx, int64_t reference) const {
  return kCacheGetAllByReference(Runner(), ctx, reference);
}

}  // namespace brendolax::db
