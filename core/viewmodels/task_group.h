// The background work of one view model: threads that run under the group's context and
// are all cancelled and joined when the group closes, so that none outlives its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/context.h"

namespace brendolax::viewmodels {

class TaskGroup {
 public:
  TaskGroup();
  // Closes the group.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs `task` on a thread of its own with the group's context and returns at once; a
  // failure that escapes the task is logged and stops only that task. Once the group is
  // closed nothing runs and the result is false.
  bool Go(std::function<void(const base::Context&)> task);

  // Cancels the group's context and waits for every task to end. Safe to call more than
  // once, but not from one of the group's own tasks.
  void Close();

 private:
  // Joins the threads whose tasks have ended; called with `mu_` held.
  void JoinFinishedLocked();

  base::CancellableContext ctx_;
  std::mutex close_mu_;  // a second Close waits until the first has joined everything
  std::mutex mu_;
  bool closed_ = false;
  uint64_t next_id_ = 0;
  std::map<uint64_t, std::thread> running_;
  std::vector<uint64_t> finished_;
};

}  // namespace brendolax::viewmodels
