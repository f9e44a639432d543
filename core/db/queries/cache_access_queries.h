// The statements on cache_access_stat: one row per object of the on-disk media cache
// (a type and a reference), with the part first stored, its size on disk, the time of
// its last use and its file extension. From it the cache learns its total size and what
// to evict first.
//
// Every type above 10 may be evicted; type 10, the small square thumbnails, never is,
// though its bytes count in the total. accessed_at counts microseconds since the cache
// epoch (SinceCacheEpoch).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/db/queries/records.h"
#include "core/db/sql/query_descriptor.h"

namespace brendolax::db {

struct CacheAccessPutParams {
  int64_t type = 0;
  int64_t reference = 0;
  int64_t part = 0;  // -1 for an object of one file
  int64_t size = 0;
  int64_t accessed_at = 0;
  std::string extension;
  int64_t replaced = 0;  // bytes of a stored part that this store overwrote

  auto Fields() const {
    return std::tie(type, reference, part, size, accessed_at, extension, replaced);
  }
};

struct CacheTouchParams {
  int64_t accessed_at = 0;
  int64_t type = 0;
  int64_t reference = 0;

  auto Fields() const { return std::tie(accessed_at, type, reference); }
};

struct CacheAccessDeleteParams {
  int64_t type = 0;
  int64_t reference = 0;

  auto Fields() const { return std::tie(type, reference); }
};

class CacheAccessQueries : protected virtual QueryArea {
 public:
  // Records a store. A stored object takes the new time and keeps its first part and
  // extension. An object of one file (part -1) takes the new size; the chunks of one
  // video add up in one row, a chunk stored again counting only its change in size.
  base::Result<> CacheAccessPut(const base::Context& ctx, const CacheAccessPutParams& arg) const;
  base::Result<> CacheTouch(const base::Context& ctx, const CacheTouchParams& arg) const;
  base::Result<> CacheAccessDelete(const base::Context& ctx,
                                   const CacheAccessDeleteParams& arg) const;
  base::Result<> CacheDeleteAll(const base::Context& ctx) const;
  // The bytes of every row, of every type; 0 for an empty table.
  base::Result<int64_t> CacheTotalSize(const base::Context& ctx) const;
  // At most `limit` evictable rows, the least recently used first.
  base::Result<std::vector<CacheAccessStat>> CacheEvictableKeys(const base::Context& ctx,
                                                                int64_t limit) const;
  // Every row, the least recently used first.
  base::Result<std::vector<CacheAccessStat>> CacheGetAll(const base::Context& ctx) const;
  // The rows of every type that carry the reference.
  base::Result<std::vector<CacheAccessStat>> CacheGetAllByReference(const base::Context& ctx,
                                                                    int64_t reference) const;
};

}  // namespace brendolax::db
