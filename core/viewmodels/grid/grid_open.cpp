// Opening tiles and the viewer, the column count, and the links between the grid and
// the viewer it owns.
#include <algorithm>
#include <string>

#include "core/viewmodels/derived_context.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

namespace {

constexpr std::string_view kViewerScreenRoute = "/viewer_screen";

}  // namespace

// The result ends with the caller's context or the view model's lifetime, whichever ends first.
base::CancellableContext GridViewModel::Bound(const base::Context& ctx) const {
  return DeriveCancelableContext(ctx, vm_.lifetime());
}

void GridViewModel::SetViewerViewModel(std::shared_ptr<ViewModel<ViewerState>> viewer) {
  auto lock = vm_.Lock();
  viewer_vm_ = std::move(viewer);
}

// The grid goes first and gives its lock away with the call: NotifyViewerChanged takes the same
// mutex and would deadlock if it were still held.
void GridViewModel::NotifyGridAndViewer(std::unique_lock<std::mutex> lock) {
  vm_.NotifyChange(std::move(lock));
  NotifyViewerChanged();
}

// The pointer is copied under the lock and used outside it; the copy keeps the viewer's view model
// alive even if SetViewerViewModel replaces it meanwhile.
void GridViewModel::NotifyViewerChanged() {
  if (Closed()) return;
  std::shared_ptr<ViewModel<ViewerState>> viewer;
  {
    auto lock = vm_.Lock();
    viewer = viewer_vm_;
  }
  // Its render takes the grid's lock.
  if (viewer) viewer->NotifyChange(viewer->Lock());
}

ViewerState GridViewModel::RenderViewer() {
  auto lock = vm_.Lock();
  return viewer_.RenderLocked();
}

// Gives false when the task was not started. The task's context ends with `ctx` or with the task
// group's, and is cancelled once the task returns, so work the task leaves behind cannot go on
// using it.
bool GridViewModel::RunInBackground(const base::Context& ctx,
                                    std::function<void(const base::Context&)> task) {
  return vm_.tasks().Go([ctx, task = std::move(task)](const base::Context& group) {
    const base::CancellableContext linked = DeriveCancelableContext(ctx, group);
    task(linked.ctx);
    linked.cancel();
  });
}

void GridViewModel::SetColumnCount(int64_t count) {
  if (Closed()) return;
  const int64_t clamped = std::clamp<int64_t>(count, 1, 6);
  // Written before the lock is taken, so renders do not wait for the repository. A count of 0 is
  // stored as 1, and 9 as 6.
  if (auto stored = repo_.SetGridColumnCount(base::Context::Background(), clamped); !stored) {
    // The count applies all the same; it is only forgotten at the next start.
    logger_.Error("failed to persist grid column count", "count", clamped, "err", stored.error());
  }
  auto lock = vm_.Lock();
  if (clamped == column_count_) return;
  column_count_ = clamped;
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::OpenItem(int64_t id) {
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = vm_.Lock();
    if (Closed()) return;
    if (!selected_items_.empty()) {
      lock.unlock();
      ToggleSelectionByID(id);
      return;
    }
    delegate = delegate_;
  }
  if (delegate) delegate->OpenItem(id);
}

void GridViewModel::OpenViewerAndNavigateWithContext(const base::Context& ctx, int64_t id,
                                                     bool scroll) {
  if (ctx.Done() || Closed()) return;
  viewer_.OpenWithContextAndScroll(ctx, id, scroll);
  AppNavigator* app = nullptr;
  {
    auto lock = vm_.Lock();
    app = app_vm_;
  }
  // Asked again, since the context or the view model may have ended while the viewer opened.
  // Without a navigator the viewer is open but no route changes.
  if (app && !ctx.Done() && !Closed())
    app->NavigateTo(kViewerScreenRoute, std::to_string(id), false);
}

void GridViewModel::OpenViewerAndNavigateAtMedia(int64_t id) {
  RunInBackground(base::Context::Background(), [this, id](const base::Context& ctx) {
    OpenViewerAndNavigateWithContext(ctx, id, true);
  });
}

}  // namespace brendolax::viewmodels
