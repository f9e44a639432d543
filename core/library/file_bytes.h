// A whole file read into memory, for representations handed on as one buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"

namespace brendolax::library {

// Fails as "open <path>: <reason>" or "read <path>: <reason>".
base::Result<std::vector<uint8_t>> ReadFileBytes(const std::string &path);

}  // namespace brendolax::library
