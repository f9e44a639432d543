// Random identifiers for crash events.
#pragma once

#include <string>

#include "core/base/error.h"

namespace brendolax::crash {

// A random (version 4) UUID in its 36-character lower-case form; fails only when the
// system's random source does.
base::Result<std::string> NewRandomUuid();

}  // namespace brendolax::crash
