// Removing the program's own files from a data directory: the database with its journal files and
// the cache folder, then the library folder and the directory itself only when nothing else is left
// in them. Links are removed as links, never followed, so a data directory that names a folder of
// the user's removes none of the user's files.
#pragma once

#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::cli {

struct PurgeReport {
  // Folders kept because they still hold files that are not the program's.
  std::vector<std::string> kept;
};

// Refuses a directory without a database: it was never a data directory.
base::Result<PurgeReport> PurgeDataDirectory(const std::string& data_dir);

}  // namespace brendolax::cli
