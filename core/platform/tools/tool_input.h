// The input path handed to a tool: absolute and cleaned, and for a zip member a copy
// extracted first, since the tools can open only real files.
#pragma once

#include <memory>
#include <string>

#include "core/base/error.h"

namespace brendolax::platform {

struct ToolInput {
  std::string path;
  // The extracted copy's folder, removed when the last holder lets go; null for a plain
  // file.
  std::shared_ptr<const void> copy;
};

// A zip member is extracted into a folder of its own below `cache_directory`, so that
// two runs over one member never share (or delete) each other's copy. An extraction
// failure reads "failed to get unzipped path: %w" and leaves nothing behind.
base::Result<ToolInput> PrepareToolInput(const std::string& source,
                                         const std::string& cache_directory);

}  // namespace brendolax::platform
