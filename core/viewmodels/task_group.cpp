#include "core/viewmodels/task_group.h"

#include <utility>

#include "core/utils/recover.h"

namespace brendolax::viewmodels {

TaskGroup::TaskGroup() : ctx_(base::WithCancel(base::Context::Background())) {}

TaskGroup::~TaskGroup() { Close(); }

bool TaskGroup::Go(std::function<void(const base::Context&)> task) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  JoinFinishedLocked();
  const uint64_t id = next_id_++;
  running_.emplace(id, std::thread([this, id, task = std::move(task), ctx = ctx_.ctx] {
                     utils::RecoverFunction([&] { task(ctx); });
                     std::lock_guard done(mu_);
                     finished_.push_back(id);
                   }));
  return true;
}

void TaskGroup::Close() {
  std::lock_guard closing(close_mu_);
  std::map<uint64_t, std::thread> running;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    running.swap(running_);
    finished_.clear();
  }
  ctx_.cancel();
  for (auto& [id, thread] : running) thread.join();
}

void TaskGroup::JoinFinishedLocked() {
  for (uint64_t id : finished_) {
    auto it = running_.find(id);
    if (it == running_.end()) continue;
    // The thread's last step was to record itself here, so it no longer needs the lock
    // and the join returns as soon as it has left.
    it->second.join();
    running_.erase(it);
  }
  finished_.clear();
}

}  // namespace brendolax::viewmodels
