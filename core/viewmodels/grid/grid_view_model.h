// The state behind the timeline grid of the graphical shells: the context shown (a
// query id and, for an album, a collection id), its sections, the loaded window of
// entries around what the shell shows, the selection and the scrollbar. Shells receive
// it as GridViewSnapshot messages through the handlers of its generic view model.
//
// One mutex guards every field. Repository queries and delegate calls run without it
// (but for the short delegate reads said so in GridDelegate); their results are applied
// only while the sequence number or context they started under is still current, so the
// result of a superseded request is dropped silently. Operations that take a context
// return at once when it has ended.
//
// Reads of the sections take a ticket before they read. The sections shown keep the
// ticket of the read they came from, so an older read never replaces a newer one, and a
// read of a context that a context load replaced meanwhile runs again for the new one.
// Tiles built from rows take the tile changes made while the rows were read (TileChanges)
// and the selection, blur and upload overlays as they are at the commit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/log.h"
#include "core/db/repo/grid_source.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/grid/grid_entry_cache.h"
#include "core/viewmodels/grid/grid_reader.h"
#include "core/viewmodels/grid/grid_repository.h"
#include "core/viewmodels/grid/grid_sections.h"
#include "core/viewmodels/grid/in_view_item.h"
#include "core/viewmodels/grid/tile_changes.h"
#include "core/viewmodels/view_model.h"
#include "core/viewmodels/viewer/grid_viewer.h"
#include "core/viewmodels/viewer/viewer_page_window.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

// Thumbnails still missing are asked for again only after this long.
inline constexpr base::Duration kThumbnailRerequestInterval = base::seconds(30);
// Media added in a burst are shown by one reload this long after the first of them.
inline constexpr base::Duration kScheduledReloadDelay = base::milliseconds(750);
// Thumbnails arriving in a burst are shown by one state this long after the first.
inline constexpr base::Duration kMediaNotifyDelay = base::milliseconds(16);

class GridViewModel {
 public:
  using Handler = ViewModel<GridViewSnapshot>::Handler;

  // No query runs until a handler is set or a context arrives. The repository, the
  // translations and the clock must outlive the grid; the logger is the process's
  // default when none is given.
  GridViewModel(GridRepository& repo, const i18n::Translations& translations,
                std::optional<base::Logger> logger = std::nullopt,
                base::Clock& clock = base::SystemClock());
  // Closes the grid.
  ~GridViewModel();
  GridViewModel(const GridViewModel&) = delete;
  GridViewModel& operator=(const GridViewModel&) = delete;

  // Registers a handler; the first one loads the context shown (the timeline), on the
  // calling thread, which pushes a state to every handler. 0 for an empty handler.
  int64_t SetHandler(Handler handler);
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  GridViewSnapshot Render() { return vm_.Render(); }
  // Ends the grid: from then on it queries nothing, calls nothing and pushes nothing; work
  // under way stops at its next check, and background work, the viewer's included, is
  // cancelled and waited for.
  void Close() { vm_.Close(); }
  const base::Logger& logger() const { return logger_; }

  // Loads the album's permissions for the context shown.
  void SetDelegate(std::shared_ptr<GridDelegate> delegate);
  // Not owned; it must outlive the grid.
  void SetAppViewModel(AppNavigator* app);
  // Runs once, after the first load that completes while no navigation away from the
  // grid is pending.
  void SetAfterInitialGridLoad(std::function<void()> callback);
  // The handlers' view model of the public viewer, told to push its state after changes
  // that touch the viewer; none unlinks it. Held for each push.
  void SetViewerViewModel(std::shared_ptr<ViewModel<ViewerState>> viewer);
  bool BlurHidden();

  // "/album/<id>" shows that album (for a positive whole-number id); "/maingrid" the
  // last context without an album, "/maingrid/<filter>" the filter's.
  void SyncNavigationRoute(std::string_view route);
  // Shows the search unless an album is shown; then it is kept for "/maingrid".
  void SearchRequested(std::string query);
  // Reloads the sections of the context shown, keeping selection and visible range.
  base::Result<> Initialize(const base::Context& ctx);

  // The shell's filter names: "liked", "hidden", "trashed", "on_this_day", "mainGrid" or
  // "" (the timeline); any other text is the query id itself.
  void SetFilter(const base::Context& ctx, std::string_view name);
  // Shows (query, collection id) from the top. Of overlapping loads only the latest
  // commits; the context already shown with data is not loaded again.
  void SetContext(const base::Context& ctx, std::string query, int64_t collection_id);
  // Stores the grouping and rebuilds the sections, keeping the visible position.
  void SetGrouping(const base::Context& ctx, ::GridGrouping grouping);
  void UpdateBlurHidden(bool blur);

  // The shell shows visual indexes [start, end]: loads what is missing around them,
  // drops what is far away and asks for missing thumbnails. Runs on the calling thread
  // until it committed, was superseded or was cancelled.
  void SetInView(int64_t start, int64_t end);
  void SetInViewWithContext(const base::Context& ctx, int64_t start, int64_t end);
  // Reloads sections and the window after the library changed; the medium shown at
  // `start` stays at the top.
  void ReloadRangePreservingItems(int64_t start, int64_t end);
  void ReloadRangePreservingItemsWithContext(const base::Context& ctx, int64_t start, int64_t end);

  // Loads the visible range again, keeping the tiles that stay.
  void RefreshVisibleRange();
  void RefreshVisibleRangeWithContext(const base::Context& ctx);
  // Media were added: one reload of the visible range 750 ms after the first request of
  // a burst, unless an immediate reload comes first.
  void ScheduleReloadGrid();
  // Media were removed or a reload was asked for: reloads at once and drops a pending
  // delayed reload.
  void ReloadGrid();
  // As ReloadGrid when the album is the one shown, else nothing.
  void ReloadCollectionGrid(int64_t collection_id);
  // The shell's refresh indicator; every reload clears it.
  void SetRefreshing(bool refreshing);
  // The shell asks for a remote sync; nothing without a delegate.
  void Refresh();
  // The shell instance is released: a window load in flight drops its result.
  void CancelPendingWork();

  // A shell's event, dispatched to the operation it names. Opening the viewer, its
  // navigation, actions and edits, and the album answer run on threads of the grid's
  // under `ctx` (the bound instance's) and the call returns at once; every other event
  // is handled before it returns. An event without payload is ignored.
  void HandleEventWithContext(const base::Context& ctx, const GridViewEvent& event);
  void HandleEvent(const GridViewEvent& event) {
    HandleEventWithContext(base::Context::Background(), event);
  }

  // Reports of the core about one medium, on whatever thread made the change. Each
  // updates the medium's tile and the viewer's pages in place; a change that can move the
  // medium into or out of the context shown reloads the visible range instead, and one
  // that makes the viewer's medium leave the viewer's sequence moves the viewer on.
  // A representation was cached; the states of a burst are merged into one 16 ms after
  // the first.
  void MediaChanged(int64_t id);
  void MediaLikeChanged(int64_t id, bool liked);
  void MediaHideChanged(int64_t id, bool hidden);
  // An upload state; the passing ones (-4, -3, -2) stay on every tile built for the
  // medium until a lasting one is reported.
  void MediaStateUpdated(int64_t id, int64_t state);
  // Shown as a percentage; a total of 0 or less is ignored.
  void MediaUploadProgressUpdated(int64_t id, int64_t uploaded_bytes, int64_t total_bytes);

  // 1 to 6 (values beyond are clamped), stored for the next run.
  void SetColumnCount(int64_t count);
  // Flips the selection of the media tiles at visual indexes [first, last]; positions
  // not loaded and headers are skipped.
  void ToggleSelection(int64_t first, int64_t last);
  // Flips the selection of a loaded medium; nothing for one not loaded.
  void ToggleSelectionByID(int64_t id);
  // Adds every medium of the section holding visual index `index` to the selection,
  // loaded or not.
  void SelectSection(int64_t index);
  void ClearSelection();
  // In no particular order.
  MediaIds SelectedIDs();
  // Applies a bulk action to the selection through the delegate and ends the selection;
  // adding to an album and sharing only raise a request the shell answers. Tiles are
  // patched in place unless the action can move media out of the context shown or
  // failed; then the visible range is read again.
  void PerformAction(AvailableActions action);
  void DismissPendingShare();
  // The shell's album choice for the selection (0 or less: the picker was cancelled).
  void HandleAddToAlbumResponse(const base::Context& ctx, int64_t collection_id);
  // A new album was made for a pending request: the viewer's own request first, else the
  // grid's selection. Only the viewer's failure is returned.
  base::Result<> HandlePendingAddToAlbumResponse(const base::Context& ctx, int64_t collection_id);
  // A tile was opened: while media are selected it is toggled, else the core is told.
  void OpenItem(int64_t id);

  // Opens the viewer at the medium, then asks the app to show the viewer screen.
  void OpenViewerAndNavigateWithContext(const base::Context& ctx, int64_t id, bool scroll);
  // The same on a thread of the grid's, with the grid scrolled to the medium; returns
  // at once. For media opened from outside the grid, such as a widget.
  void OpenViewerAndNavigateAtMedia(int64_t id);
  GridViewer& viewer() { return viewer_; }
  // The viewer's state, rendered under the grid's lock.
  ViewerState RenderViewer();
  // Runs `task` on a thread of the grid's under a context that ends with `ctx` or at the
  // grid's Close; false once the grid is closed.
  bool RunInBackground(const base::Context& ctx, std::function<void(const base::Context&)> task);

  // The viewer's window of pages around visual index `visual`, shaped for the direction
  // of travel and cut at the grid's ends; empty for a position outside the media or
  // when the page cannot be read.
  std::vector<ViewerPage> LoadViewerPageItems(const base::Context& ctx, GridDelegate* delegate,
                                              int64_t visual, int direction);
  // The nearest media within 10 positions on each side of `visual`: both sides for a
  // `sides` of 0, only those after it for a positive one, only those before for a
  // negative one. Medium `skip` is passed over.
  ViewerNeighbours LoadAdjacentViewerIDs(const base::Context& ctx, int64_t visual, int sides = 0,
                                         int64_t skip = 0);
  // Where medium `id` is, and its type when the grid has its tile: from the loaded tiles,
  // else from the library; nothing when the grid does not show it or the read fails.
  struct LocatedMedium {
    int64_t visual = 0;
    int64_t media_type = 0;
  };
  std::optional<LocatedMedium> LocateMedium(const base::Context& ctx, int64_t id);

  // The scrollbar thumb at `fraction` of the grid: the label of the section it points at.
  void SetScrollbarPreview(double fraction);
  // The thumb released there: the shell is asked to scroll to that position.
  void CommitScrollbarFraction(double fraction);

 private:
  friend class GridViewer;

  struct VisibleRange {
    int64_t start = 0;
    int64_t end = 0;
  };

  // What a read of the grid's pages works on, copied under the lock.
  struct ReadState {
    db::GridContext grid;
    std::string grouping;
    int64_t total = 0;
    std::vector<GridSectionAnchor> anchors;
  };
  ReadState CopyReadState();
  ReadState ReadStateLocked() const;

  GridViewSnapshot RenderLocked() const;
  std::vector<AvailableActions> AvailableActionsLocked() const;
  bool ShouldShowUploadActionLocked() const;
  bool SelectedItemIsNotUploadedLocked(int64_t id) const;

  // Entered with the lock held: notifies the grid's handlers (releasing the lock), then
  // asks the public viewer to push its state.
  void NotifyGridAndViewer(std::unique_lock<std::mutex> lock);
  // Entered with the lock held, returns with it released: one state 16 ms from now for
  // this change and every other until then.
  void ScheduleMediaNotify(std::unique_lock<std::mutex> lock);
  // The end of a like, hide or state report, entered with the lock held.
  void FinishMediaChange(std::unique_lock<std::mutex> lock, int64_t id, bool tile_changed,
                         bool membership_affected);
  // One reload of the visible range 750 ms after the first request of a burst; it ends a
  // refresh when a request of the burst says so.
  void ScheduleRangeReload(bool ends_refresh);
  std::string_view CurrentContextQueryLocked() const;

  MediaIds SelectedIDsLocked() const;
  // Drops the selection and the selected marks of the tiles.
  void ClearSelectionLocked();
  void RequestShare(const MediaIds& ids);
  void RequestAddToAlbum(const MediaIds& ids);
  bool ActionChangesCurrentFilterMembershipLocked(AvailableActions action) const;
  void ApplyActionToCachedItemsLocked(const MediaIds& ids, AvailableActions action);
  // Logs a failed action and tells the delegate when it listens for failures.
  void ReportActionFailure(GridDelegate& delegate, AvailableActions action, const base::Error& err);
  // Called without the lock: the public viewer's render takes it.
  void NotifyViewerChanged();

  // `ctx`, ended also by Close: the work of a closed grid stops at its next check.
  base::CancellableContext Bound(const base::Context& ctx) const;
  bool Closed() const { return vm_.lifetime().Done(); }

  void RunAfterInitialGridLoad();
  bool IsLatestContextLoad(const base::Context& ctx, int64_t seq);
  void CancelInViewLoadLocked();
  void ResetScrollbarStateLocked();
  void SyncScrollbarToVisibleStartLocked(int64_t index);
  std::optional<int64_t> CurrentUserId(const base::Context& ctx);
  TileSettings TileSettingsLocked(std::optional<int64_t> user_id) const;
  // Whether a position changed; the tiles made are added to `built`.
  bool CacheGridRowsLocked(const std::vector<db::GridEntryRow>& rows,
                           std::optional<int64_t> user_id, std::vector<InViewItem*>& built);
  // Brings tiles built from rows read since `mark` up to date: the tile changes made since
  // are replayed, then the selection, blur and upload overlays are taken as they are now.
  void RefreshBuiltTilesLocked(int64_t mark, const std::vector<InViewItem*>& tiles);

  // What a read of the sections of `read`, which took `ticket` before it read, does at
  // its commit: it applies, is dropped (the sections shown come from a later read), or
  // runs again (a context load that began before it has committed another context).
  enum class StructureCommit { kApply, kDrop, kRedo };
  StructureCommit StructureCommitLocked(int64_t ticket, const db::GridContext& read) const;
  // The sections of the context shown in the stored grouping, read after taking a ticket.
  struct SectionsRead {
    db::GridContext grid;
    int64_t ticket = 0;
    db::GridGrouping grouping;
    base::Result<GridStructure> structure;
  };
  SectionsRead ReadShownSections(const base::Context& ctx);
  StructureCommit ReloadRangeOnce(const base::Context& ctx, int64_t start, int64_t end);
  // The media whose thumbnails to request; `changed` tells whether a tile got one.
  std::vector<int64_t> ThumbRequestsForRangeLocked(int64_t start, int64_t end,
                                                   GridDelegate& delegate, bool& changed);

  // First: its task group is closed, and its mutex guards everything below.
  ViewModel<GridViewSnapshot> vm_;

  GridRepository& repo_;
  const i18n::Translations& translations_;
  base::Logger logger_;
  base::Clock& clock_;
  GridReader reader_;

  std::unordered_set<int64_t> selected_items_;
  GridEntryCache cache_;
  int64_t column_count_ = 0;
  VisibleRange visible_range_;
  db::GridContext grid_context_;
  // The last context shown without an album; "/maingrid" and searches return to it.
  db::GridContext root_grid_context_;
  std::string navigation_route_;
  int64_t total_count_ = 0;  // media plus section headers
  int64_t structure_seq_ = 0;
  int64_t structure_ticket_ = 0;        // the last one a read of the sections took
  int64_t shown_structure_ticket_ = 0;  // that of the read the sections shown come from
  ::GridGrouping grouping_ = GRID_GROUPING_MONTH;
  std::vector<GridSectionAnchor> section_anchors_;
  std::string scrollbar_preview_label_;
  int64_t scrollbar_preview_index_ = 0;
  int64_t pending_scroll_index_ = 0;
  ::PendingScrollAnchor pending_scroll_anchor_ = PENDING_SCROLL_ANCHOR_TOP;
  int64_t pending_scroll_seq_ = 0;
  int64_t context_load_seq_ = 0;
  int64_t in_view_load_seq_ = 0;
  base::CancelFunc in_view_load_cancel_;
  std::unordered_map<int64_t, base::SteadyTime> thumb_requests_;
  bool grid_reload_scheduled_ = false;
  bool scheduled_reload_ends_refresh_ = false;  // media were added during the burst
  int64_t grid_reload_seq_ = 0;
  bool context_loaded_ = false;
  bool is_refreshing_ = false;
  bool media_notify_pending_ = false;  // a merged state is on its way
  std::function<void()> after_initial_grid_load_;
  GridUploadStates upload_states_;
  TileChanges tile_changes_;
  int64_t pending_add_to_album_ = 0;  // media waiting for the shell's album choice
  int64_t pending_share_ = 0;         // media waiting for the shell's share sheet
  bool blur_hidden_ = true;
  bool collection_can_modify_ = true;
  bool collection_received_ = false;
  AppNavigator* app_vm_ = nullptr;
  std::shared_ptr<GridDelegate> delegate_;
  GridViewer viewer_{*this};
  std::shared_ptr<ViewModel<ViewerState>> viewer_vm_;
};

}  // namespace brendolax::viewmodels
