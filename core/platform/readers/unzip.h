// Extraction of a zip member to a real file, for the external tools that need a path.
#pragma once

#include <string>

#include "core/base/error.h"

namespace brendolax::platform {

struct UnzippedPath {
  std::string path;        // the path to hand on
  bool extracted = false;  // true when `path` is a copy that the caller deletes
};

// For a zip member reference, copies the member to `directory` joined with the member's
// path inside the archive and gives that copy; for any other path, gives it unchanged.
// The copy is readable by the owner alone and overwrites a file already there; on a
// failure no partly written copy is left (folders made for it stay).
base::Result<UnzippedPath> GetUnzippedPath(const std::string& path, const std::string& directory);

}  // namespace brendolax::platform
