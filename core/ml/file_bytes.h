// Whole files read into memory: model files here, and the images of the face code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::ml {

// The whole file; the error names the path and the system's reason.
base::Result<std::vector<uint8_t>> ReadFileBytes(const std::string& path);

}  // namespace brendolax::ml
