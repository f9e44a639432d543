// One run at a time on a data directory: the directory locked against a second process
// for as long as the run lasts, what an earlier run that never ended (killed, crashed)
// left behind swept away at the start, and a mark in the cache folder for the length of
// the run that only its clean end removes, so that the next start knows what to sweep.
#pragma once

#include <functional>
#include <string>

#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/repo.h"
#include "core/utils/process/directory_lock.h"

namespace brendolax::app {

class DataDirectoryClaim {
 public:
  // Both folders must exist. Fails with utils::ErrDirectoryInUse while another process
  // holds the data directory. Then opens the library through `open_library` and sweeps,
  // only when the data directory held a library before (a database file that is not
  // empty: anything else was never a data directory, and what it holds is the user's):
  // the work folders of cut-off uploads of media the library holds (one listing each);
  // the temporaries of cut-off writes in the whole cache folder only after a run whose
  // mark is still there, since walking the cache costs more. Nothing is swept through a
  // link in place of the cache folder.
  static base::Result<DataDirectoryClaim> Take(const std::string& data_dir,
                                               const std::string& cache_dir,
                                               const std::function<db::Repo&()>& open_library,
                                               const base::Logger& logger);

  // The run has ended and left nothing half-done: the next start has nothing to sweep.
  void Finish();

 private:
  DataDirectoryClaim(utils::DirectoryLock lock, std::string mark)
      : lock_(std::move(lock)), mark_(std::move(mark)) {}

  utils::DirectoryLock lock_;
  std::string mark_;
};

}  // namespace brendolax::app
