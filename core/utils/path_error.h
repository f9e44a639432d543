// Failures of file-system calls in the form "open /a/b: no such file or directory".
#pragma once

#include <string_view>

#include "core/base/error.h"

namespace brendolax::utils {

// The errno value a PathError carries (found with Error::As), so that callers can
// tell a missing file from a refused or failing one without reading the text.
struct SystemErrno {
  int value = 0;
};

// The error of operation `op` on `path` that failed with errno value `err`.
base::Error PathError(std::string_view op, std::string_view path, int err);

// Whether the failure says that the path, or a folder on its way, does not exist.
bool IsNotFound(const base::Error& err);

}  // namespace brendolax::utils
