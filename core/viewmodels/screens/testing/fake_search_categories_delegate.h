// A SearchCategoriesDelegate for tests. Loads answer what the test sets; `load_hook`
// runs inside each load before it answers. An index run reports what the test sends
// through Progress and ends when the test calls EndRun (with its result) or when its
// context ends (with that context's error).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/viewmodels/screens/search_categories_delegate.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::screens::testing {

class FakeSearchCategoriesDelegate : public SearchCategoriesDelegate {
 public:
  base::Result<std::vector<SearchCategoryData>> LoadSearchCategories() override {
    log.Add("LoadSearchCategories");
    if (load_hook) load_hook();
    std::lock_guard lock(mu_);
    return categories_;
  }
  base::Result<> RunIndexer(const base::Context& ctx,
                            const std::function<void(const IndexerProgress&)>& progress) override {
    log.Add("RunIndexer");
    std::unique_lock lock(mu_);
    runs_.push_back(Run{progress});
    Run& run = runs_.back();
    const base::Context::Registration ended = ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    cv_.notify_all();
    cv_.wait(lock, [&] { return run.result.has_value() || ctx.Done(); });
    if (run.result) return *run.result;
    return *ctx.Err();
  }

  void SetCategories(base::Result<std::vector<SearchCategoryData>> categories) {
    std::lock_guard lock(mu_);
    categories_ = std::move(categories);
  }
  // Waits until run number `n` (from 0) has begun.
  void WaitForRun(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return runs_.size() > n; });
  }
  // Reports progress of run `n` on the calling thread.
  void Progress(size_t n, const IndexerProgress& progress) {
    std::function<void(const IndexerProgress&)> report;
    {
      std::lock_guard lock(mu_);
      report = runs_.at(n).progress;
    }
    report(progress);
  }
  void EndRun(size_t n, base::Result<> result = {}) {
    std::lock_guard lock(mu_);
    runs_.at(n).result = std::move(result);
    cv_.notify_all();
  }

  CallLog log;
  std::function<void()> load_hook;  // set before any load runs

 private:
  struct Run {
    std::function<void(const IndexerProgress&)> progress;
    std::optional<base::Result<>> result;
  };

  std::mutex mu_;
  std::condition_variable cv_;
  base::Result<std::vector<SearchCategoryData>> categories_ = std::vector<SearchCategoryData>{};
  std::deque<Run> runs_;  // a deque keeps each run where the waiting call refers to it
};

}  // namespace brendolax::screens::testing
