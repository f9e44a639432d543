#include "core/library/task_index_observer.h"

namespace brendolax::library {

void TaskIndexObserver::Restart() {
  std::lock_guard lock(mu_);
  max_ = 0;
}

void TaskIndexObserver::SetPending(const std::string &text, int64_t pending) {
  // One report at a time, so the three calls of a report stay together.
  std::lock_guard lock(mu_);
  if (pending > max_) {
    max_ = pending;
    task_.SetTotal(max_);
  }
  task_.SetMessage(text);
  task_.SetFinished(max_ - pending);
}

}  // namespace brendolax::library
