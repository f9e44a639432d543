/*
 * Turns routes and events into loads, selection changes, merges and renames of one category's
 * samples, and pushes a state after each visible change. A load takes a number under the lock,
 * calls the delegate without it, then locks again to decide whether its answer is cached, shown,
 * both or neither. Merges and renames also call the delegate unlocked and end in FinishChange,
 * which loads the category again on success. Category, samples, selection, indicator and error
 * text are shared by all these paths, so each path compares what it noted at its start with the
 * present fields before it writes.
 */
#include "core/viewmodels/screens/search_category_detail_view_model.h"

#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

// vm_ is built before the fields that RenderLocked reads, so it is handed a callback that must not
// run during construction.
SearchCategoryDetailViewModel::SearchCategoryDetailViewModel(viewmodels::AppNavigator& app)
    : vm_([this] { return RenderLocked(); }), app_(app) {}

void SearchCategoryDetailViewModel::SetDelegate(
    std::shared_ptr<SearchCategoryDetailDelegate> delegate) {
  Lock lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

void SearchCategoryDetailViewModel::SyncNavigationRoute(::AppRoute route, std::string_view param) {
  if (route != APP_ROUTE_SEARCH_CATEGORY_DETAIL) return;
  const auto [id, name] = SplitSearchCategoryParam(param);
  // Route text is made valid UTF-8 because it ends up in protobuf string fields.
  // "person|||Persons" gives the id "person" and the name "Persons".
  Load(base::Context::Background(), base::ValidUtf8(id), base::ValidUtf8(name));
}

void SearchCategoryDetailViewModel::HandleEventWithContext(const base::Context& ctx,
                                                           const SearchCategoryDetailEvent& event) {
  switch (event.payload_case()) {
    case SearchCategoryDetailEvent::kLoadCategory:
      return Load(ctx, event.load_category().category_id(), event.load_category().category_name());
    case SearchCategoryDetailEvent::kToggleSelection:
      return ToggleSelection(event.toggle_selection());
    case SearchCategoryDetailEvent::kUnselectAll:
      if (event.unselect_all()) ClearSelection();
      return;
    case SearchCategoryDetailEvent::kMergePersons:
      if (event.merge_persons()) MergePersons();
      return;
    case SearchCategoryDetailEvent::kUpdateSample:
      return RenameSample(event.update_sample().sample_id(), event.update_sample().new_name());
    case SearchCategoryDetailEvent::kNavigateBack:
      if (event.navigate_back()) app_.NavigateTo("/searchcategories", "", false);
      return;
    case SearchCategoryDetailEvent::kNavigateToGrid:
      // An empty string leads to the plain grid, "/maingrid"; otherwise it becomes the route's
      // parameter.
      return app_.NavigateTo("/maingrid", event.navigate_to_grid(), false);
    case SearchCategoryDetailEvent::PAYLOAD_NOT_SET:
      return;
  }
}

void SearchCategoryDetailViewModel::InvalidateCache() {
  Lock lock = vm_.Lock();
  samples_cache_.clear();
  // Clearing alone would let a load under way put its old answer back. Such a load noted, say, 0,
  // finds 1 on its return and does not cache.
  ++invalidations_;
}

void SearchCategoryDetailViewModel::Load(const base::Context& ctx, const std::string& id,
                                         const std::string& name) {
  // Returns before taking a number, so a cancelled event does not outdate a load that is still
  // running.
  if (ctx.Done()) return;
  std::shared_ptr<SearchCategoryDetailDelegate> delegate;
  int64_t invalidations = 0;
  uint64_t load = 0;
  {
    Lock lock = vm_.Lock();
    // Cache hits take a number too; otherwise a slower load begun earlier would still count as the
    // latest and overwrite them.
    load = ++loads_;
    category_id_ = id;
    category_name_ = name;
    selected_ids_.clear();
    error_message_.clear();
    if (auto cached = samples_cache_.find(id); cached != samples_cache_.end()) {
      is_loading_ = false;
      samples_ = cached->second.samples;
      return vm_.NotifyChange(std::move(lock));
    }
    // The samples of the category shown before stay until these arrive.
    is_loading_ = true;
    // The copied shared_ptr keeps the delegate alive through the unlocked call, even if
    // SetDelegate replaces it meanwhile.
    delegate = delegate_;
    invalidations = invalidations_;
    vm_.NotifyChange(std::move(lock));
  }
  if (!delegate) {
    return Mutate(vm_, [&] {
      is_loading_ = false;
      samples_.clear();
    });
  }

  base::Result<std::vector<SearchSampleData>> loaded = delegate->LoadSearchSamples(id);
  std::string failure = loaded ? "" : base::ValidUtf8(loaded.error().Message());
  if (loaded) *loaded = ValidSamples(std::move(*loaded));
  Lock lock = vm_.Lock();
  // A load begun since shows its own samples: of the category the user has moved on to,
  // or of this one loaded anew (after a change that an older answer would undo).
  const bool latest = loads_ == load;
  if (ctx.Done()) {
    // When a later load has begun, the indicator is that load's and stays as it is.
    if (latest) is_loading_ = false;
    return;
  }
  // Loaded before the cache was emptied, or older than what a later load cached: not
  // worth keeping.
  if (loaded && invalidations == invalidations_) {
    Cached& cached = samples_cache_[id];
    // A new entry has load 0 and numbers start at 1, so it is always filled. If load 2 is cached
    // when load 1 returns, 2 < 1 is false and the newer samples stay. The samples are copied,
    // since they may be moved to the screen below.
    if (cached.load < load) cached = Cached{load, *loaded};
  }
  if (!latest) return;
  is_loading_ = false;
  if (loaded) {
    samples_ = std::move(*loaded);
  } else {
    error_message_ = std::move(failure);
  }
  vm_.NotifyChange(std::move(lock));
}

void SearchCategoryDetailViewModel::ToggleSelection(int64_t id) {
  Mutate(vm_, [&] {
    // erase returns 0 when the id was not selected, and then it is inserted. Ids are not checked
    // against the samples shown.
    if (!selected_ids_.erase(id)) selected_ids_.insert(id);
  });
}

void SearchCategoryDetailViewModel::ClearSelection() {
  Mutate(vm_, [&] { selected_ids_.clear(); });
}

void SearchCategoryDetailViewModel::MergePersons() {
  std::vector<int64_t> ids;
  std::string id;
  std::string name;
  std::shared_ptr<SearchCategoryDetailDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    if (selected_ids_.empty()) return;
    ids.assign(selected_ids_.begin(), selected_ids_.end());
    // The category is noted with the selection under one lock, because the user may open another
    // one while the merge runs.
    id = category_id_;
    name = category_name_;
    delegate = delegate_;
    is_loading_ = true;
    // Emptied before the outcome is known, so a failed merge leaves nothing selected.
    selected_ids_.clear();
    error_message_.clear();
    vm_.NotifyChange(std::move(lock));
  }
  if (!delegate) return Mutate(vm_, [&] { is_loading_ = false; });
  FinishChange(delegate->MergePersons(ids), id, name, true);
}

void SearchCategoryDetailViewModel::RenameSample(int64_t sample_id, const std::string& new_name) {
  std::string id;
  std::string name;
  std::shared_ptr<SearchCategoryDetailDelegate> delegate;
  {
    Lock lock = vm_.Lock();
    id = category_id_;
    name = category_name_;
    delegate = delegate_;
  }
  if (!delegate) return;
  FinishChange(delegate->RenameSearchSample(sample_id, new_name), id, name, false);
}

void SearchCategoryDetailViewModel::FinishChange(const base::Result<>& result,
                                                 const std::string& id, const std::string& name,
                                                 bool loading) {
  Lock lock = vm_.Lock();
  const bool shown = category_id_ == id;
  if (result) {
    // Load takes the same non-recursive mutex, so calling it with the lock held would deadlock.
    lock.unlock();
    // The core has emptied the cache: the category's samples come anew.
    if (shown) Load(base::Context::Background(), id, name);
    return;
  }
  // The indicator of a merge belongs to its category; its failure is told wherever the
  // user is.
  if (loading && shown) is_loading_ = false;
  error_message_ = base::ValidUtf8(result.error().Message());
  vm_.NotifyChange(std::move(lock));
}

SearchCategoryDetailState SearchCategoryDetailViewModel::RenderLocked() const {
  SearchCategoryDetailState state;
  state.set_is_loading(is_loading_);
  state.set_category_id(category_id_);
  state.set_category_name(category_name_);
  AddSampleItems(samples_, *state.mutable_samples());
  // The set yields the ids in ascending order, not in the order they were selected.
  for (int64_t id : selected_ids_) state.add_selected_ids(id);
  state.set_error_message(error_message_);
  return state;
}

}  // namespace brendolax::screens
