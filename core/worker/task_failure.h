// Where a failure that leaves a pool task goes.
//
// A worker stops every failure at its boundary and goes on with the next task. The
// failure goes to the hook installed last (the crash handler installs one that records a
// crash event); with none installed it is logged with its stack, as the other utility
// threads log theirs. The hook is owned here, below the crash handler, so that the pool
// needs nothing of the packages built after it.
#pragma once

#include <exception>
#include <functional>

namespace brendolax::worker {

// Installs `take_over` for as long as this object lives.
class TaskFailureHook {
 public:
  explicit TaskFailureHook(std::function<void(std::exception_ptr)> take_over);
  // Uninstalls the hook once a call of it in progress has returned; the hook installed
  // before it serves again.
  ~TaskFailureHook();
  TaskFailureHook(const TaskFailureHook&) = delete;
  TaskFailureHook& operator=(const TaskFailureHook&) = delete;

 private:
  friend void ReportTaskFailure();
  const std::function<void(std::exception_ptr)> take_over_;
};

// Hands the exception being handled to the hook, or logs it. Call inside a catch block.
void ReportTaskFailure();

}  // namespace brendolax::worker
