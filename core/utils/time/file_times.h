// The latest and earliest times a file records: status change, modification and, where
// the file system keeps one, birth.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "core/base/error.h"
#include "core/base/time.h"

namespace brendolax::utils {

struct FileTimes {
  base::Time changed;
  base::Time modified;
  std::optional<base::Time> born;  // absent when the file system keeps no birth time
};

// The latest (or earliest) of the times; the birth time counts only when present.
base::Time LatestFileTime(const FileTimes& times);
base::Time EarliestFileTime(const FileTimes& times);

// The times of a status read by statx with STATX_BTIME asked for.
FileTimes FileTimesOf(const struct statx& status);

// LatestFileTime and EarliestFileTime of the file, in UTC. When the detailed status
// cannot be read they give the modification time of the ordinary status; they fail
// only when the path cannot be examined at all.
base::Result<base::Time> MostRecentUpdate(const std::string& path);
base::Result<base::Time> OldestTime(const std::string& path);

}  // namespace brendolax::utils
