/*
 * Folds two results into one, testing the second first so that a lone failure passes through
 * unchanged.
 */
#include "core/base/joined_error.h"

namespace brendolax::base {

Result<> JoinErrors(Result<> first, Result<> second) {
  if (first && second) return Ok();
  if (!second) {
    if (first) return second;
    return Error::Wrap(first.error().Message() + "\n" + second.error().Message(), first.error());
  }
  return first;
}

}  // namespace brendolax::base
