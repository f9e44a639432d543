// The screen of one search category ("search_category_detail"): all its samples, kept
// per category until the core empties the cache, a selection of samples, merging the
// selected persons into one, renaming a sample, and the ways back to the search start
// screen and into the grid for one sample.
//
// Loads, merges and renames may overlap (each event has a thread of its own). Loads are
// numbered: a result is shown only while no later load has begun (its category is then
// the one named on the screen), and a load's result is cached under its own category
// all the same, unless the cache was emptied meanwhile or holds a later load's result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/screens/search_category_detail_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class SearchCategoryDetailViewModel {
 public:
  using Handler = viewmodels::ViewModel<SearchCategoryDetailState>::Handler;

  // `app` is not owned and must outlive this view model.
  explicit SearchCategoryDetailViewModel(viewmodels::AppNavigator& app);

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  SearchCategoryDetailState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<SearchCategoryDetailDelegate> delegate);

  // The category's screen with its parameter (the id, "|||" and the name): loads it on
  // the calling thread. Other routes change nothing.
  void SyncNavigationRoute(::AppRoute route, std::string_view param);
  // Handled on the calling thread. An event without payload, or with a flag that is
  // false, is ignored.
  void HandleEventWithContext(const base::Context& ctx, const SearchCategoryDetailEvent& event);
  void HandleEvent(const SearchCategoryDetailEvent& event) {
    HandleEventWithContext(base::Context::Background(), event);
  }
  // Empties the cache; the samples shown stay until the next load. Pushes nothing.
  void InvalidateCache();

 private:
  using Lock = std::unique_lock<std::mutex>;

  SearchCategoryDetailState RenderLocked() const;
  // Names the category at once and shows its samples when they arrive, or at once when
  // they are cached.
  void Load(const base::Context& ctx, const std::string& id, const std::string& name);
  void ToggleSelection(int64_t id);
  void ClearSelection();
  void MergePersons();
  void RenameSample(int64_t id, const std::string& name);
  // After a merge or rename in the category: shows it anew while it is still shown, else
  // shows the error; a failure elsewhere is shown all the same.
  void FinishChange(const base::Result<>& result, const std::string& id, const std::string& name,
                    bool loading);

  viewmodels::ViewModel<SearchCategoryDetailState> vm_;
  viewmodels::AppNavigator& app_;
  // Guarded by vm_'s lock.
  bool is_loading_ = false;
  std::string category_id_;
  std::string category_name_;
  std::vector<SearchSampleData> samples_;
  struct Cached {
    uint64_t load = 0;  // the number of the load that brought them
    std::vector<SearchSampleData> samples;
  };
  std::map<std::string, Cached> samples_cache_;
  int64_t invalidations_ = 0;  // counts InvalidateCache calls
  uint64_t loads_ = 0;         // the number of the latest load begun
  std::set<int64_t> selected_ids_;
  std::string error_message_;
  std::shared_ptr<SearchCategoryDetailDelegate> delegate_;
};

}  // namespace brendolax::screens
