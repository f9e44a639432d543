// Calling an operation until it succeeds or its tries are used up, with growing pauses.
#pragma once

#include "core/base/clock.h"
#include "core/base/error.h"

namespace brendolax::utils {

// The first success, or the last error unchanged. Tries 0, 1 and 2 follow each other at
// once; after failed try i from 2 on the pause is i × 100 ms (also after the last one).
// With `tries` of 0 or less the operation is not called and the result is success.
template <class Op>
base::Result<> Retry(Op&& op, int tries, base::Clock& clock = base::SystemClock()) {
  base::Result<> last;
  for (int i = 0; i < tries; ++i) {
    last = op();
    if (last) return last;
    if (i >= 2) clock.Sleep(base::milliseconds(100 * i));
  }
  return last;
}

}  // namespace brendolax::utils
