// A task observer that writes every progress call into `calls`
// ("total 2", "finished 1", "message Scanning"); `on_total` runs after the
// total is told, where a test changes the library between scan and fetch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app/async_task_observer.h"
#include "core/base/format.h"

namespace brendolax::sharing::testing {

class TaskProgress final : public app::AsyncTaskObserver {
 public:
  void SetFinished(int64_t count) override { calls.push_back(base::Sprintf("finished %d", count)); }
  void SetMessage(const std::string &text) override { calls.push_back("message " + text); }
  void SetTotal(int64_t count) override {
    calls.push_back(base::Sprintf("total %d", count));
    if (on_total) on_total();
  }

  std::vector<std::string> calls;
  std::function<void()> on_total;
};

}  // namespace brendolax::sharing::testing
