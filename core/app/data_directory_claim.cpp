#include "core/app/data_directory_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/db/queries/open.h"
#include "core/upload/leftover_work.h"
#include "core/utils/process/partial_file.h"

namespace brendolax::app {

namespace {

constexpr std::string_view kRunningMark = "run-in-progress";

// Read before the library opens, which makes a database in any folder. An empty file holds
// no library: an opening creates one in it.
bool HoldsLibrary(const std::string& data_dir) {
  const std::string database = data_dir + "/" + std::string(db::kDatabaseFileName);
  struct stat st {};
  return ::lstat(database.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool IsRealFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

base::Result<DataDirectoryClaim> DataDirectoryClaim::Take(
    const std::string& data_dir, const std::string& cache_dir,
    const std::function<db::Repo&()>& open_library, const base::Logger& logger) {
  utils::DirectoryLock lock = BX_TRY(utils::DirectoryLock::Acquire(data_dir, logger));
  // From here on nothing else writes in these folders: whatever is half-done in them is
  // what an earlier run left.
  const std::string mark = cache_dir + "/" + std::string(kRunningMark);
  const bool held_library = HoldsLibrary(data_dir);
  db::Repo& library = open_library();
  if (held_library) {
    const bool unfinished = ::access(mark.c_str(), F_OK) == 0;
    const int folders = upload::RemoveLeftoverUploadWork(data_dir, cache_dir, library, logger);
    const int partials =
        unfinished && IsRealFolder(cache_dir) ? utils::RemovePartialsBelow(cache_dir) : 0;
    if (folders > 0 || partials > 0) {
      logger.Info("removed what an unfinished run left", "folders", folders, "temporaries",
                  partials);
    }
  }
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return base::Errorf("failed to create %s: %s", mark, std::strerror(errno));
  }
  ::close(fd);
  return DataDirectoryClaim(std::move(lock), mark);
}

void DataDirectoryClaim::Finish() { ::unlink(mark_.c_str()); }

}  // namespace brendolax::app
