// The cache-access and log area of the repository: the rows of the media cache and the
// log records table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/time.h"
#include "core/db/queries/cache_access_queries.h"
#include "core/db/queries/records.h"
#include "core/db/repo/repo_core.h"

namespace brendolax::db {

class RepoCacheLog : public virtual RepoCore {
 public:
  // A second put of the same type and reference keeps the first put's part and
  // extension; a row of one file (part -1) takes the new size, a row of chunks adds it,
  // less the `replaced` bytes of the chunk file this put overwrote.
  base::Result<> CachePut(const base::Context& ctx, int64_t type, int64_t reference, int64_t part,
                          int64_t size, std::string_view extension, int64_t replaced = 0);
  base::Result<> CacheDelete(const base::Context& ctx, int64_t type, int64_t reference);
  // The access time of a use now, on the clock that stores record theirs with.
  int64_t CacheAccessTime();
  // Sets the access time of every row given, in one transaction; a row that is gone is
  // passed over.
  base::Result<> CacheTouch(const base::Context& ctx, std::span<const CacheTouchParams> touches);
  // Rows of every type but the square thumbnails (10 and below), least recently used
  // first.
  base::Result<std::vector<CacheAccessStat>> CacheGetEvictableKeys(const base::Context& ctx,
                                                                   int64_t limit);
  base::Result<int64_t> CacheGetTotalSize(const base::Context& ctx);
  base::Result<std::vector<CacheAccessStat>> CacheGetAllByReference(const base::Context& ctx,
                                                                    int64_t reference);
  base::Result<> CacheDeleteAll(const base::Context& ctx);
  base::Result<> InsertLog(const base::Context& ctx, const base::Time& time, int64_t level,
                           std::string_view message, std::string_view attributes);
  // Records at `min_level` or above, newest first.
  base::Result<std::vector<Log>> GetLogs(const base::Context& ctx, int64_t min_level);
  base::Result<> ClearLogs(const base::Context& ctx);
  // Deletes the records older than 72 hours.
  base::Result<> CleanupLogs(const base::Context& ctx);

 protected:
  ~RepoCacheLog() override = 0;
};

}  // namespace brendolax::db
