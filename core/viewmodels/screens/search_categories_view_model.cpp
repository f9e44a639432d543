/*
 * Loads the search categories and runs the indexer, keeping the results of both in fields under
 * the lock of vm_, from which RenderLocked builds the state. Routes, refreshes, the preload and
 * the end of a successful run all lead to Load, which lets one load through at a time. Slow
 * delegate calls are made without the lock on a copied pointer. Afterwards the code locks again
 * and checks whether the result still counts, by context, invalidations_ or index_run_seq_.
 * NotifyChange takes the lock over, so the fields are changed before it.
 */
#include "core/viewmodels/screens/search_categories_view_model.h"

#include <utility>

#include "core/base/scope_exit.h"
#include "core/base/unicode.h"
#include "core/viewmodels/derived_context.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {

SearchCategoriesViewModel::SearchCategoriesViewModel(viewmodels::AppNavigator& app)
    : vm_([this] { return RenderLocked(); }), app_(app) {}

// Waits for the tasks while the fields still exist. vm_ is the first member and is destroyed last,
// so without this a running task could touch fields already gone.
SearchCategoriesViewModel::~SearchCategoriesViewModel() { Close(); }

void SearchCategoriesViewModel::SetDelegate(std::shared_ptr<SearchCategoriesDelegate> delegate) {
  // A load or index run under way goes on with its own copy of the previous delegate.
  Lock lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

void SearchCategoriesViewModel::PreloadInBackground() {
  // The context is the task group's, which ends when the view model closes.
  vm_.tasks().Go([this](const base::Context& ctx) { Load(ctx, false, false); });
}

void SearchCategoriesViewModel::SyncNavigationRoute(::AppRoute route, std::string_view) {
  if (route != APP_ROUTE_SEARCH_CATEGORIES) return;
  bool loaded = false;
  {
    // Stale categories count as not loaded: after InvalidateCache the indicator shows while the
    // old list stays in the state. Load checks the flag again under its own lock.
    Lock lock = vm_.Lock();
    loaded = categories_loaded_;
  }
  Load(base::Context::Background(), !loaded, false);
}

void SearchCategoriesViewModel::HandleEventWithContext(const base::Context& ctx,
                                                       const SearchCategoriesEvent& event) {
  switch (event.payload_case()) {
    case SearchCategoriesEvent::kRefresh: {
      // The payload can be present with the value false, which asks for nothing.
      if (!event.refresh()) return;
      bool empty = false;
      {
        Lock lock = vm_.Lock();
        empty = categories_.empty();
      }
      // With categories shown the reload is quiet.
      return Load(ctx, empty, true);
    }
    case SearchCategoriesEvent::kTriggerIndexer:
      if (event.trigger_indexer()) TriggerIndexer(ctx);
      return;
    case SearchCategoriesEvent::kCancelIndexer:
      if (event.cancel_indexer()) StopIndexer();
      return;
    case SearchCategoriesEvent::kNavigateToCategory: {
      const SearchCategoryRequest& request = event.navigate_to_category();
      return app_.NavigateTo(
          "/searchcategory",
          JoinSearchCategoryParam(request.category_id(), request.category_name()), false);
    }
    case SearchCategoriesEvent::kNavigateToGrid:
      return app_.NavigateTo("/maingrid", event.navigate_to_grid(), false);
    case SearchCategoriesEvent::PAYLOAD_NOT_SET:
      return;
  }
}

void SearchCategoriesViewModel::InvalidateCache() {
  Lock lock = vm_.Lock();
  categories_loaded_ = false;
  // Lets a running load notice the call. If it began at 4 and this makes 5, the two differ at its
  // end, and its categories are shown but not marked as loaded.
  ++invalidations_;
}

// Runs on the calling thread and blocks it for the delegate's call. It returns early when the
// categories are current, unless forced, or when another load is under way; even a forced call
// then starts no second one.
void SearchCategoriesViewModel::Load(const base::Context& ctx, bool show_loading, bool force) {
  if (ctx.Done()) return;
  std::shared_ptr<SearchCategoriesDelegate> delegate;
  int64_t invalidations = 0;
  {
    Lock lock = vm_.Lock();
    if (categories_loaded_ && !force) return;
    if (load_in_progress_) {
      // The load under way clears the indicator when it ends.
      if (!show_loading || is_loading_) return;
      is_loading_ = true;
      error_message_.clear();
      return vm_.NotifyChange(std::move(lock));
    }
    // From here on every return has to reset this flag, or no later load would start.
    load_in_progress_ = true;
    delegate = delegate_;
    invalidations = invalidations_;
    if (show_loading) {
      is_loading_ = true;
      error_message_.clear();
      // Gives up the lock, so the delegate and the count are copied before it.
      vm_.NotifyChange(std::move(lock));
    }
  }
  // categories_loaded_ is left as it is, so if nothing was current, a load after SetDelegate still
  // goes ahead.
  if (!delegate) {
    return Mutate(vm_, [&] {
      load_in_progress_ = false;
      is_loading_ = false;
      if (show_loading) categories_.clear();
    });
  }

  base::Result<std::vector<SearchCategoryData>> loaded = delegate->LoadSearchCategories();
  // Protobuf strings must be valid UTF-8, which an error text need not be.
  std::string failure = loaded ? "" : base::ValidUtf8(loaded.error().Message());
  Lock lock = vm_.Lock();
  // Reset before the context is checked, so that an abandoned load does not block the next one.
  load_in_progress_ = false;
  is_loading_ = false;
  if (ctx.Done()) return;
  if (!loaded) {
    // The categories loaded earlier stay, together with their loaded flag.
    error_message_ = std::move(failure);
  } else {
    categories_ = ValidCategories(std::move(*loaded));
    // Marked stale while it loaded: shown, but loaded again next time.
    categories_loaded_ = invalidations == invalidations_;
    error_message_.clear();
  }
  vm_.NotifyChange(std::move(lock));
}

void SearchCategoriesViewModel::TriggerIndexer(const base::Context& ctx) {
  if (ctx.Done()) return;
  std::shared_ptr<SearchCategoriesDelegate> delegate;
  base::CancellableContext run;
  int64_t seq = 0;
  {
    Lock lock = vm_.Lock();
    // Check and start share one locked section, so two triggers at once cannot both start a run.
    if (is_indexer_running_ || !delegate_) return;
    delegate = delegate_;
    run = base::WithCancel(ctx);
    // Tells runs apart. If run 1 is stopped and run 2 started, late progress from run 1 compares 1
    // with 2 and is dropped.
    seq = ++index_run_seq_;
    is_indexer_running_ = true;
    indexer_finished_ = 0;
    indexer_total_ = 0;
    indexer_message_.clear();
    // Stored before the task starts, so StopIndexer can end the run even before its thread gets
    // going.
    cancel_indexer_ = run.cancel;
    vm_.NotifyChange(std::move(lock));
  }
  const bool started = vm_.tasks().Go([this, run, seq, delegate](const base::Context& group_ctx) {
    RunIndexer(group_ctx, run, seq, delegate);
  });
  if (!started) run.cancel();  // closing: no run
}

void SearchCategoriesViewModel::RunIndexer(
    const base::Context& group_ctx, const base::CancellableContext& run, int64_t seq,
    const std::shared_ptr<SearchCategoriesDelegate>& delegate) {
  // The run also ends when the view model closes.
  const base::CancellableContext ctx = viewmodels::DeriveCancelableContext(run.ctx, group_ctx);
  // Acts on every way out, the early return included, and only after the Load at the end, which
  // still uses this context.
  const base::ScopeExit cancel_at_end([&] {
    ctx.cancel();
    run.cancel();
  });
  const base::Result<> result =
      delegate->RunIndexer(ctx.ctx, [this, seq](const IndexerProgress& p) {
        std::string message = base::ValidUtf8(p.message);
        Lock lock = vm_.Lock();
        if (seq != index_run_seq_) return;  // a newer run shows its own progress
        indexer_finished_ = p.finished;
        indexer_total_ = p.total;
        indexer_message_ = std::move(message);
        vm_.NotifyChange(std::move(lock));
      });
  // Separates a failure from a stop: the error of a run whose context has ended is not shown.
  const bool ended = ctx.ctx.Done();
  {
    Lock lock = vm_.Lock();
    // A run that was stopped and superseded leaves the newer one alone.
    if (seq != index_run_seq_) return;
    is_indexer_running_ = false;
    cancel_indexer_ = nullptr;
    if (!result && !ended) error_message_ = base::ValidUtf8(result.error().Message());
    vm_.NotifyChange(std::move(lock));
  }
  // The run changed the labels: the categories are loaded again, quietly. Not after a
  // failure, whose text that load would clear at once; the core marks the categories
  // stale at the end of every run, so the screen loads them when it is shown next.
  if (result && !ended) Load(ctx.ctx, false, false);
}

// Shows the run as stopped at once, without waiting for the delegate to return. A new run can
// therefore start while the old one is still ending.
void SearchCategoriesViewModel::StopIndexer() {
  base::CancelFunc cancel;
  Mutate(vm_, [&] {
    // Taking the function out means a second stop finds none to call. It is called after the
    // change, outside the block that alters the fields.
    cancel = std::exchange(cancel_indexer_, nullptr);
    is_indexer_running_ = false;
    indexer_message_.clear();
    indexer_finished_ = 0;
    indexer_total_ = 0;
  });
  if (cancel) cancel();
}

// Called with the lock held, and std::mutex is not recursive, so nothing here may lock vm_ again.
SearchCategoriesState SearchCategoriesViewModel::RenderLocked() const {
  SearchCategoriesState state;
  state.set_is_loading(is_loading_);
  state.set_is_indexer_running(is_indexer_running_);
  state.set_indexer_finished(indexer_finished_);
  state.set_indexer_total(indexer_total_);
  state.set_indexer_message(indexer_message_);
  for (const SearchCategoryData& category : categories_) {
    SearchCategoryItem& item = *state.add_categories();
    item.set_id(category.id);
    item.set_name(category.name);
    AddSampleItems(category.samples, *item.mutable_samples());
  }
  state.set_error_message(error_message_);
  return state;
}

}  // namespace brendolax::screens
