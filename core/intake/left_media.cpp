/*
 * Keeps two sets of ids under one lock, moving them on by one run at each start.
 */
#include "core/intake/left_media.h"

#include <utility>

namespace brendolax::intake {

void LeftMedia::RunStarts() {
  std::lock_guard lock(mu_);
  running_ = true;
  // What the last run left becomes readable, and the older set is dropped.
  by_run_before_ = std::exchange(by_this_run_, {});
}

void LeftMedia::RunEnds() {
  std::lock_guard lock(mu_);
  running_ = false;
}

void LeftMedia::Leave(int64_t id) {
  std::lock_guard lock(mu_);
  by_this_run_.insert(id);
}

bool LeftMedia::LeftByRunBefore(int64_t id) const {
  std::lock_guard lock(mu_);
  return by_run_before_.contains(id);
}

void LeftMedia::Forget() {
  std::lock_guard lock(mu_);
  by_run_before_.clear();
  // A running run's set must survive.
  if (!running_) by_this_run_.clear();
}

}  // namespace brendolax::intake
