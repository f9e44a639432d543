// Background work that belongs to its owner: every task runs on a thread of its own under
// the group's context, and Close cancels that context and joins every thread, so no task
// outlives the component that started it.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "core/base/context.h"

namespace brendolax::utils {

class TaskGroup {
 public:
  TaskGroup();
  ~TaskGroup();  // Close
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts `task` with the group's context and returns at once; false, running nothing,
  // once the group is closed. A failure that escapes the task is logged and stops only
  // that task. Threads of finished tasks are joined here as new ones start.
  bool Go(std::function<void(const base::Context&)> task);

  // Waits until every task started so far has ended, cancelling nothing.
  void Wait();

  // Cancels the context, waits for every task and refuses new ones. Safe to call more than
  // once (a second call waits until the first has joined everything), but not from one of
  // the group's own tasks.
  void Close();

 private:
  struct Task {
    std::thread thread;
    bool done = false;  // guarded by mu_
  };

  base::CancellableContext ctx_;
  std::mutex close_mu_;
  std::mutex mu_;
  std::condition_variable task_ended_;
  bool closed_ = false;
  std::list<Task> tasks_;
};

}  // namespace brendolax::utils
