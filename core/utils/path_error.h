// Failures of file-system calls in the form "open /a/b: no such file or directory".
#pragma once

#include <string_view>

#include "core/base/error.h"

namespace brendolax::utils {

// The error of operation `op` on `path` that failed with errno value `err`.
base::Error PathError(std::string_view op, std::string_view path, int err);

}  // namespace brendolax::utils
