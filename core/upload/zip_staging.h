// Extracting a medium that lies inside a zip archive (Takeout imports) into a staging
// folder of its own, so that the import and the upload can open it by name like any
// file, and removing the folder again.
//
// The archive's member names are outside input: a name that climbs out of the folder
// ("../../x"), an absolute name, a backslash (another separator on some systems, which
// the member lookup turns into "/") or a NUL is refused before anything is written. The
// folder is made afresh for each attempt (what a crash left there goes first), and the
// file is created exclusively inside it, never through a link; on failure the folder
// goes again.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/error.h"

namespace brendolax::upload {

struct StagedMember {
  std::string directory;  // the staging folder: remove it with RemoveStagingDirectory
  std::string path;       // the extracted copy, inside it
};

// The staging folder of a medium: "<cache>/takeout/upload_%06d".
std::string StagingDirectory(const std::string& cache_directory, int64_t media_id);

// Copies the member that `reference` names into the medium's staging folder, under the
// member's path, each of its names cut to fit a folder entry (the extension kept). The
// member's opening errors come back unchanged ("file %s not found in zip"), and leave
// no folder behind.
base::Result<StagedMember> StageZipMember(const std::string& cache_directory, int64_t media_id,
                                          const std::string& reference);

// Removes the folder and everything in it, following no link; a missing folder is no
// failure.
base::Result<> RemoveStagingDirectory(const std::string& directory);

}  // namespace brendolax::upload
