// Two outcomes reported as one, for a clean-up step that can fail after the
// work it cleans up after has failed: both failures reach the caller.
#pragma once

#include "core/base/error.h"

namespace brendolax::base {

// Success when both succeeded, else the one failure, else both: the texts one
// per line, the first failure kept as the cause (so Is finds it).
Result<> JoinErrors(Result<> first, Result<> second);

}  // namespace brendolax::base
