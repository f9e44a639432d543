/*
 * Gives each task a node in tasks_ that holds its thread and is marked done under mu_ when the
 * task ends. Go joins the threads of done nodes, Wait watches for the marks, and Close takes over
 * the whole list before it cancels and joins.
 */
#include "core/utils/run/task_group.h"

#include <algorithm>

#include "core/utils/run/recover.h"

namespace brendolax::utils {

TaskGroup::TaskGroup() : ctx_(base::WithCancel(base::Context::Background())) {}

TaskGroup::~TaskGroup() { Close(); }

bool TaskGroup::Go(std::function<void(const base::Context&)> task) {
  std::list<Task> finished;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), tasks_, it);
      it = next;
    }
    // The thread keeps a reference to this node; std::list leaves it valid when splice or swap
    // moves the node to another list.
    Task& t = tasks_.emplace_back();
    t.thread = std::thread([this, &t, task = std::move(task)] {
      // A task that stops by throwing ends here, not the process.
      RecoverFunction([&] { task(ctx_.ctx); });
      std::lock_guard lock(mu_);
      t.done = true;
      task_ended_.notify_all();
    });
  }
  for (Task& t : finished) t.thread.join();
  return true;
}

void TaskGroup::Wait() {
  std::unique_lock lock(mu_);
  task_ended_.wait(lock, [this] { return std::ranges::all_of(tasks_, &Task::done); });
}

void TaskGroup::Close() {
  std::lock_guard closing(close_mu_);
  std::list<Task> running;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    running.swap(tasks_);
  }
  ctx_.cancel();
  // Joined without mu_, which each ending task needs to set its mark.
  for (Task& t : running) t.thread.join();
}

}  // namespace brendolax::utils
