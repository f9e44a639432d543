/*
 * Reads the times of a file with statx, which can also report its birth, and picks the latest or
 * the earliest. Both path functions go through one template and differ only in the picking
 * function they hand it. The conversion and the picking touch no file, so they also work on a
 * status read elsewhere.
 */
#include "core/utils/time/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/utils/path_error.h"

namespace brendolax::utils {

namespace {

base::Time FromStatx(const struct statx_timestamp& ts) {
  return base::Time::FromUnix(ts.tv_sec, ts.tv_nsec);
}

std::optional<FileTimes> StatxTimes(const std::string& path) {
  struct statx stx {};
  // Symbolic links are followed, as by the stat fallback, so the times are those of the target.
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) !=
      0) {
    return std::nullopt;
  }
  return FileTimesOf(stx);
}

// When statx fails, `pick` is not called and the modification time stands alone, so the latest and
// the earliest are then the same.
template <class Pick>
base::Result<base::Time> PickFileTime(const std::string& path, Pick pick) {
  if (const auto times = StatxTimes(path)) return pick(*times);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return PathError("stat", path, errno);
  return base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

}  // namespace

FileTimes FileTimesOf(const struct statx& status) {
  FileTimes times{.changed = FromStatx(status.stx_ctime), .modified = FromStatx(status.stx_mtime)};
  // A birth time of zero is one the file system did not fill in.
  if ((status.stx_mask & STATX_BTIME) &&
      (status.stx_btime.tv_sec != 0 || status.stx_btime.tv_nsec != 0)) {
    times.born = FromStatx(status.stx_btime);
  }
  return times;
}

base::Time LatestFileTime(const FileTimes& times) {
  // These two times are always present, so one of them is the start, and the birth time replaces
  // it only when later.
  base::Time t = times.modified >= times.changed ? times.modified : times.changed;
  if (times.born && *times.born > t) t = *times.born;
  return t;
}

base::Time EarliestFileTime(const FileTimes& times) {
  base::Time t = times.modified <= times.changed ? times.modified : times.changed;
  // The birth time need not be the earliest: a copy that preserves its modification time is born
  // after it.
  if (times.born && *times.born < t) t = *times.born;
  return t;
}

base::Result<base::Time> MostRecentUpdate(const std::string& path) {
  return PickFileTime(path, LatestFileTime);
}

base::Result<base::Time> OldestTime(const std::string& path) {
  return PickFileTime(path, EarliestFileTime);
}

}  // namespace brendolax::utils
