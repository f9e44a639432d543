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
#include "core/db/grid_source.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/grid/grid_entry_cache.h"
#include "core/viewmodels/grid/grid_reader.h"
#include "core/viewmodels/grid/grid_repository.h"
#include "core/viewmodels/grid/grid_sections.h"
#include "core/viewmodels/grid/in_view_item.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

// Thumbnails still missing are asked for again only after this long.
inline constexpr base::Duration kThumbnailRerequestInterval = base::seconds(30);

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
  // Cancels the grid's background work and waits for it.
  void Close() { vm_.Close(); }

  // Loads the album's permissions for the context shown.
  void SetDelegate(std::shared_ptr<GridDelegate> delegate);
  // Not owned; it must outlive the grid.
  void SetAppViewModel(AppNavigator* app);
  // Runs once, after the first load that completes while no navigation away from the
  // grid is pending.
  void SetAfterInitialGridLoad(std::function<void()> callback);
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
  void ReloadRangePreservingItemsWithContext(const base::Context& ctx, int64_t start,
                                             int64_t end);

  // The scrollbar thumb at `fraction` of the grid: the label of the section it points at.
  void SetScrollbarPreview(double fraction);
  // The thumb released there: the shell is asked to scroll to that position.
  void CommitScrollbarFraction(double fraction);

 private:
  struct VisibleRange {
    int64_t start = 0;
    int64_t end = 0;
  };

  GridViewSnapshot RenderLocked() const;

  void RunAfterInitialGridLoad();
  bool IsLatestContextLoad(const base::Context& ctx, int64_t seq);
  void CancelInViewLoadLocked();
  void ResetScrollbarStateLocked();
  void SyncScrollbarToVisibleStartLocked(int64_t index);
  std::optional<int64_t> CurrentUserId();
  TileSettings TileSettingsLocked(std::optional<int64_t> user_id) const;
  bool CacheGridRowsLocked(const std::vector<db::GridEntryRow>& rows,
                           std::optional<int64_t> user_id);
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
  bool context_loaded_ = false;
  std::function<void()> after_initial_grid_load_;
  bool blur_hidden_ = true;
  bool collection_can_modify_ = true;
  bool collection_received_ = false;
  AppNavigator* app_vm_ = nullptr;
  std::shared_ptr<GridDelegate> delegate_;
};

}  // namespace brendolax::viewmodels
