// Construction, handlers, delegate and app links, routes, searches and the structure
// reload of the grid.
#include "core/viewmodels/grid/grid_view_model.h"

#include <utility>

#include "core/viewmodels/grid/grid_filters.h"
#include "core/viewmodels/route.h"

namespace brendolax::viewmodels {

// The column count and grouping are read here, so a state rendered before the first load already
// carries them. The render callback captures `this`, so the object must stay at its address.
GridViewModel::GridViewModel(GridRepository& repo, const i18n::Translations& translations,
                             std::optional<base::Logger> logger, base::Clock& clock)
    : vm_([this] { return RenderLocked(); }),
      repo_(repo),
      translations_(translations),
      logger_(logger.value_or(base::DefaultLogger()).With("component", "grid_viewmodel")),
      clock_(clock),
      reader_(repo, translations, logger_, clock),
      column_count_(repo.GetGridColumnCount(base::Context::Background())),
      grouping_(ToProtoGridGrouping(repo.GetGridGrouping(base::Context::Background()))) {}

GridViewModel::~GridViewModel() { Close(); }

// Also starts the first load, unless a structure has already been committed, the grid is closed or
// the handler got id 0.
int64_t GridViewModel::SetHandler(Handler handler) {
  const int64_t id = vm_.SetHandler(std::move(handler));
  if (id == 0 || Closed()) return id;
  db::GridContext shown;
  {
    auto lock = vm_.Lock();
    if (context_loaded_) return id;
    shown = grid_context_;
  }
  // The lock ended with the block above, so the load does not start under it.
  SetContext(base::Context::Background(), shown.query, shown.collection_id);
  return id;
}

// The permissions are asked for without the lock and stored only if the same context is still
// shown. On a closed grid the delegate is kept but not asked.
void GridViewModel::SetDelegate(std::shared_ptr<GridDelegate> delegate) {
  db::GridContext shown;
  {
    auto lock = vm_.Lock();
    delegate_ = delegate;
    shown = grid_context_;
    if (Closed()) return;
  }
  const CollectionPermissions permissions =
      LoadCollectionPermissions(shown.collection_id, delegate.get());
  auto lock = vm_.Lock();
  // The shell may have moved on while the delegate answered.
  if (!SameGridContext(grid_context_, shown)) return;
  collection_can_modify_ = permissions.can_modify;
  collection_received_ = permissions.is_received_share;
  vm_.NotifyChange(std::move(lock));
}

void GridViewModel::SetAppViewModel(AppNavigator* app) {
  auto lock = vm_.Lock();
  app_vm_ = app;
}

void GridViewModel::SetAfterInitialGridLoad(std::function<void()> callback) {
  auto lock = vm_.Lock();
  after_initial_grid_load_ = std::move(callback);
}

// Takes the callback out under the lock, so it runs once even if two loads finish together, and
// calls it without the lock, so it may call back into the grid.
void GridViewModel::RunAfterInitialGridLoad() {
  std::string route;
  AppNavigator* app = nullptr;
  {
    auto lock = vm_.Lock();
    if (!after_initial_grid_load_) return;
    route = navigation_route_;
    app = app_vm_;
  }
  // Left for a later load while the shell is about to leave the grid.
  if (app && app->HasPendingNavigationOtherThan(route)) return;
  std::function<void()> callback;
  {
    auto lock = vm_.Lock();
    callback = std::exchange(after_initial_grid_load_, nullptr);
  }
  // Empty if another call took it between the two locks.
  if (callback) callback();
}

bool GridViewModel::BlurHidden() {
  auto lock = vm_.Lock();
  return blur_hidden_;
}

void GridViewModel::SyncNavigationRoute(std::string_view text) {
  {
    auto lock = vm_.Lock();
    // Kept for every route, even one that leaves the grid alone, because RunAfterInitialGridLoad
    // compares it with the pending navigation.
    navigation_route_ = text;
  }
  const Route route(text);
  const std::string screen = route.Screen();
  if (screen == "/album") {
    const std::optional<int64_t> id = ParseRouteId(route.Param());
    // An album route without a positive id leaves the shown grid as it is; 0 stands for a grid
    // without an album.
    if (id && *id > 0) SetContext(base::Context::Background(), "", *id);
    return;
  }
  if (screen != "/maingrid") return;
  db::GridContext target;
  {
    auto lock = vm_.Lock();
    target = root_grid_context_;
  }
  // A filter in the route wins over the remembered root context; without one, the last search is
  // shown again.
  if (route.HasParam()) target = {LegacyFilterToQuery(route.Param()), 0};
  SetContext(base::Context::Background(), target.query, target.collection_id);
}

void GridViewModel::SearchRequested(std::string query) {
  int64_t album = 0;
  {
    auto lock = vm_.Lock();
    // Remembered inside an album too, where the search takes effect only on the return to the main
    // grid.
    root_grid_context_.query = query;
    album = grid_context_.collection_id;
  }
  if (album == 0) SetContext(base::Context::Background(), std::move(query), 0);
}

// Reads the sections without the lock and commits them under it. A failed read returns its error
// and leaves the shown sections untouched; a read that must be redone goes round the loop again.
base::Result<> GridViewModel::Initialize(const base::Context& caller) {
  // Must outlive `ctx`, which refers into it.
  const base::CancellableContext bound = Bound(caller);
  const base::Context& ctx = bound.ctx;
  if (auto ended = ctx.Err()) return *ended;
  for (;;) {
    SectionsRead read = ReadShownSections(ctx);
    if (!read.structure) return std::move(read.structure).error();
    auto lock = vm_.Lock();
    const StructureCommit commit = StructureCommitLocked(read.ticket, read.grid);
    if (commit == StructureCommit::kDrop) return base::Ok();  // newer sections are shown
    if (commit == StructureCommit::kRedo) continue;
    // Cancelled first, since that load was planned on the positions of the old sections.
    CancelInViewLoadLocked();
    shown_structure_ticket_ = read.ticket;
    grouping_ = ToProtoGridGrouping(read.grouping);
    total_count_ = read.structure->total;
    section_anchors_ = std::move(read.structure->anchors);
    ++structure_seq_;
    context_loaded_ = true;
    // Entries are keyed by visual index, and the new sections may give the same index to another
    // medium.
    cache_.Clear();
    // The reset comes before the sync, which would otherwise lose its label. The sync needs the
    // new total and anchors in place to find the first section.
    ResetScrollbarStateLocked();
    SyncScrollbarToVisibleStartLocked(0);
    vm_.NotifyChange(std::move(lock));
    return base::Ok();
  }
}

}  // namespace brendolax::viewmodels
