#include "core/worker/task_failure.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/utils/run/recover.h"

namespace brendolax::worker {

namespace {

// Calls run under the shared lock, so that uninstalling (under the exclusive lock) waits
// for a call in progress and no hook is called after its owner is gone.
std::shared_mutex& HooksMutex() {
  static std::shared_mutex mu;
  return mu;
}

std::vector<const TaskFailureHook*>& Hooks() {
  static std::vector<const TaskFailureHook*> hooks;
  return hooks;
}

}  // namespace

TaskFailureHook::TaskFailureHook(std::function<void(std::exception_ptr)> take_over)
    : take_over_(std::move(take_over)) {
  std::unique_lock lock(HooksMutex());
  Hooks().push_back(this);
}

TaskFailureHook::~TaskFailureHook() {
  std::unique_lock lock(HooksMutex());
  std::erase(Hooks(), this);
}

void ReportTaskFailure() {
  std::shared_lock lock(HooksMutex());
  if (Hooks().empty()) {
    (void)utils::ReportCaughtFailure();
    return;
  }
  Hooks().back()->take_over_(std::current_exception());
}

}  // namespace brendolax::worker
