// The statements on log: stored log entries, only added and deleted. ts counts
// microseconds since 1970-01-01 00:00:00 UTC.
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

struct InsertLogParams {
  int64_t ts = 0;
  int64_t level = 0;
  std::string message;
  std::string attributes;

  auto Fields() const { return std::tie(ts, level, message, attributes); }
};

class LogQueries : protected virtual QueryArea {
 public:
  base::Result<> InsertLog(const base::Context& ctx, const InsertLogParams& arg) const;
  // Entries of `min_level` and above, the newest first.
  base::Result<std::vector<Log>> GetLogs(const base::Context& ctx, int64_t min_level) const;
  // Deletes the entries older than `before`; one of exactly that time stays.
  base::Result<> CleanUpLogs(const base::Context& ctx, int64_t before) const;
  base::Result<> ClearLogs(const base::Context& ctx) const;
};

}  // namespace brendolax::db
