// The search categories' way into the core: the categories with their samples,
// whose thumbnails are queued so the tiles fill in, and the index run as the
// maintenance task with live progress.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/app/async_task_observer.h"
#include "core/host/delegate_core.h"
#include "core/viewmodels/screens/search_categories_delegate.h"

namespace brendolax::host {

screens::SearchSampleData SampleData(const facade::SearchSample &sample);

// Turns the task's reports into progress reports, each with the three figures
// as they stand after the report. Reports may come from several indexing
// threads at once: each one is applied and passed on whole before the next.
class IndexerObserver final : public app::AsyncTaskObserver {
 public:
  using Progress = std::function<void(const screens::IndexerProgress &)>;
  explicit IndexerObserver(Progress on_progress) : on_progress_(std::move(on_progress)) {}

  void SetFinished(int64_t count) override;
  void SetMessage(const std::string &text) override;
  void SetTotal(int64_t count) override;

 private:
  template <class Change>
  void Report(Change &&change);

  const Progress on_progress_;
  std::mutex mu_;  // guards progress_ and orders the reports
  screens::IndexerProgress progress_;
};

class SearchCategoriesDelegate final : public screens::SearchCategoriesDelegate {
 public:
  explicit SearchCategoriesDelegate(std::shared_ptr<DelegateCore> core) : core_(std::move(core)) {}

  base::Result<std::vector<screens::SearchCategoryData>> LoadSearchCategories() override;
  base::Result<> RunIndexer(
      const base::Context &ctx,
      const std::function<void(const screens::IndexerProgress &)> &progress) override;

 private:
  // Queues each distinct sample medium's square thumbnail on the slow lane.
  void PreloadPreviewThumbnails(const std::vector<screens::SearchCategoryData> &categories);

  std::shared_ptr<DelegateCore> core_;
};

}  // namespace brendolax::host
