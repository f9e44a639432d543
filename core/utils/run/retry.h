// Calling an operation until it succeeds or its tries are used up, with growing pauses.
#pragma once

#include "core/base/clock.h"
#include "core/base/error.h"

namespace brendolax::utils {

// The first success, or the last error unchanged. Tries 0, 1 and 2 follow each other at
// once; after failed try i from 2 on the pause is i × 100 ms (also after the last one).
// An error that `is_final` accepts ends the tries at once, without a pause: no other try
// could succeed. With `tries` of 0 or less the operation is not called and the result is
// success.
template <class Op, class IsFinal>
base::Result<> RetryUnlessFinal(Op&& op, int tries, IsFinal&& is_final,
                                base::Clock& clock = base::SystemClock()) {
  base::Result<> last;
  for (int i = 0; i < tries; ++i) {
    last = op();
    if (last || is_final(last.error())) return last;
    if (i >= 2) clock.Sleep(base::milliseconds(100 * i));
  }
  return last;
}

template <class Op>
base::Result<> Retry(Op&& op, int tries, base::Clock& clock = base::SystemClock()) {
  return RetryUnlessFinal(
      op, tries, [](const base::Error&) { return false; }, clock);
}

}  // namespace brendolax::utils
