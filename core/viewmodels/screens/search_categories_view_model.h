// The search start screen ("search_categories"): categories of search samples, a way
// into a category's detail or straight into the grid for one sample, and the search
// indexer, run from here with visible progress and cancellable.
//
// The categories are loaded once and kept until the core marks them stale, so the screen
// opens without waiting; one load runs at a time, and a load that began before the
// categories were marked stale does not count as current. Index runs are numbered: the
// end and the progress of a run that has been superseded by a newer one change nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/screens/search_categories_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class SearchCategoriesViewModel {
 public:
  using Handler = viewmodels::ViewModel<SearchCategoriesState>::Handler;

  // `app` is not owned and must outlive this view model.
  explicit SearchCategoriesViewModel(viewmodels::AppNavigator& app);
  // Closes the view model.
  ~SearchCategoriesViewModel();
  SearchCategoriesViewModel(const SearchCategoriesViewModel&) = delete;
  SearchCategoriesViewModel& operator=(const SearchCategoriesViewModel&) = delete;

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  SearchCategoriesState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<SearchCategoriesDelegate> delegate);
  // Stops the preload and the index run and waits for them.
  void Close() { vm_.Close(); }

  // Loads the categories quietly on a thread of the view model's, unless they are
  // current.
  void PreloadInBackground();
  // The search start screen is shown: loads the categories unless they are current,
  // with the indicator while none are loaded. Other routes change nothing.
  void SyncNavigationRoute(::AppRoute route, std::string_view param);
  // Handled on the calling thread; an index run goes on on a thread of its own under a
  // child of `ctx`. An event without payload, or with a flag that is false, is ignored.
  void HandleEventWithContext(const base::Context& ctx, const SearchCategoriesEvent& event);
  void HandleEvent(const SearchCategoriesEvent& event) {
    HandleEventWithContext(base::Context::Background(), event);
  }
  // The categories shown are stale; the next load replaces them. Pushes nothing.
  void InvalidateCache();
  // Stops the index run.
  void CancelPendingWork() { StopIndexer(); }

 private:
  using Lock = std::unique_lock<std::mutex>;

  SearchCategoriesState RenderLocked() const;
  // `force` loads even current categories.
  void Load(const base::Context& ctx, bool show_loading, bool force);
  void TriggerIndexer(const base::Context& ctx);
  void RunIndexer(const base::Context& group_ctx, const base::CancellableContext& run, int64_t seq,
                  const std::shared_ptr<SearchCategoriesDelegate>& delegate);
  void StopIndexer();

  viewmodels::ViewModel<SearchCategoriesState> vm_;
  viewmodels::AppNavigator& app_;
  // Guarded by vm_'s lock.
  bool is_loading_ = false;
  bool load_in_progress_ = false;
  std::vector<SearchCategoryData> categories_;
  bool categories_loaded_ = false;
  int64_t invalidations_ = 0;  // counts InvalidateCache calls
  std::string error_message_;
  bool is_indexer_running_ = false;
  int32_t indexer_finished_ = 0;
  int32_t indexer_total_ = 0;
  std::string indexer_message_;
  int64_t index_run_seq_ = 0;  // of the latest run triggered
  base::CancelFunc cancel_indexer_;
  std::shared_ptr<SearchCategoriesDelegate> delegate_;
};

}  // namespace brendolax::screens
