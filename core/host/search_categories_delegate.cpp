/*
 * Copies the core's categories and samples into the screen's records and queues the samples'
 * thumbnails before returning them. The index run is a core task whose reports pass through an
 * IndexerObserver, which keeps the running figures and hands them to the screen's callback.
 */
#include "core/host/search_categories_delegate.h"

#include <set>

namespace brendolax::host {

screens::SearchSampleData SampleData(const facade::SearchSample &sample) {
  return {.id = sample.id,
          .name = sample.name,
          .item_count = static_cast<int32_t>(sample.item_count),
          .thumb_file = sample.thumb_file,
          .media_id = sample.media_id,
          .query = sample.query};
}

// The lock is held through the callback, so callbacks never overlap and arrive in the order the
// changes were applied. A callback must not report to the same observer again: the mutex is not
// recursive and the call would block on itself.
template <class Change>
void IndexerObserver::Report(Change &&change) {
  std::lock_guard lock(mu_);
  change(progress_);
  on_progress_(progress_);
}

void IndexerObserver::SetFinished(int64_t count) {
  Report([count](screens::IndexerProgress &p) { p.finished = static_cast<int32_t>(count); });
}

void IndexerObserver::SetMessage(const std::string &text) {
  Report([&text](screens::IndexerProgress &p) { p.message = text; });
}

void IndexerObserver::SetTotal(int64_t count) {
  Report([count](screens::IndexerProgress &p) { p.total = static_cast<int32_t>(count); });
}

base::Result<std::vector<screens::SearchCategoryData>>
SearchCategoriesDelegate::LoadSearchCategories() {
  // An error returns from here, before any thumbnail is queued.
  const std::vector<facade::SearchCategory> found =
      BX_TRY(core_->GetSearchCategories(base::Context::Background()));
  std::vector<screens::SearchCategoryData> categories;
  categories.reserve(found.size());
  for (const facade::SearchCategory &c : found) {
    screens::SearchCategoryData &category =
        categories.emplace_back(screens::SearchCategoryData{.id = c.id, .name = c.name});
    // A category without a sample list is kept, with no samples.
    const int64_t count = c.search_samples ? c.search_samples->Size() : 0;
    for (int64_t i = 0; i < count; ++i) {
      category.samples.push_back(SampleData(*c.search_samples->Get(i)));
    }
  }
  PreloadPreviewThumbnails(categories);
  return categories;
}

void SearchCategoriesDelegate::PreloadPreviewThumbnails(
    const std::vector<screens::SearchCategoryData> &categories) {
  std::set<int64_t> requested;
  for (const screens::SearchCategoryData &category : categories) {
    for (const screens::SearchSampleData &sample : category.samples) {
      // Ids of zero or below are skipped, and insert reports true for the first sighting only: 9,
      // 0, 9, -1, 11 queues 9 and 11.
      if (sample.media_id > 0 && requested.insert(sample.media_id).second) {
        core_->RequestCache(sample.media_id, "thumb_square", true);
      }
    }
  }
}

base::Result<> SearchCategoriesDelegate::RunIndexer(
    const base::Context &ctx,
    const std::function<void(const screens::IndexerProgress &)> &progress) {
  // The observer lives on this stack frame, so the task may use it only until RunTask returns.
  IndexerObserver observer(progress);
  return core_->RunTask(ctx, kSearchIndexerTask, observer);
}

}  // namespace brendolax::host
