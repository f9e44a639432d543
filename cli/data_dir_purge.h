// Removing the program's own files from a data directory: the database with its journal files,
// the secret store with what it set aside, and what the program made in the cache folder, each by
// its exact name and kind; then the folders the program shares with whatever else is put there
// (a map cell's, the staging and work folders of uploads, the cache, the library) and the
// directory itself only when nothing else is left in them. Links are removed as links, never
// followed, so a data directory that names a folder of the user's removes none of the user's
// files.
#pragma once

#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::cli {

// What a folder held before this run made anything in it.
enum class DataDirectoryContents {
  kNothing,  // there is no such folder
  kLibrary,  // the program's database: a file that is not empty
  kOther,    // a folder that was never a data directory
};

// Looked at before the library is opened, which would create a database in any folder.
DataDirectoryContents InspectDataDirectory(const std::string& data_dir);

// "refusing to purge <dir>: no brendolax database in it".
base::Error RefusalToPurge(const std::string& data_dir);

struct PurgeReport {
  // Folders kept because they still hold files that are not the program's, innermost first.
  std::vector<std::string> kept;
};

// Refuses a directory without a database: it was never a data directory.
base::Result<PurgeReport> PurgeDataDirectory(const std::string& data_dir);

}  // namespace brendolax::cli
