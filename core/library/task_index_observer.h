// Index and clustering progress as a task's progress: the total is the largest
// pending count seen, and the finished count rises as the pending count falls.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/app/async_task_observer.h"
#include "core/search/face/clustering_types.h"
#include "core/search/indexer.h"

namespace brendolax::library {

class TaskIndexObserver final : public search::IndexObserver, public face::IndexObserver {
 public:
  // `task` outlives the adapter.
  explicit TaskIndexObserver(app::AsyncTaskObserver &task) : task_(task) {}

  // A new phase: its first report sets a new total.
  void Restart();
  // Passes report from several workers at once.
  void SetPending(const std::string &text, int64_t pending) override;

 private:
  app::AsyncTaskObserver &task_;
  std::mutex mu_;
  int64_t max_ = 0;  // guarded by mu_
};

}  // namespace brendolax::library
