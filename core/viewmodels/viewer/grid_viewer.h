// The viewer that opens over the timeline grid: one medium full screen with its
// neighbours, its information panel and the actions allowed on it. The grid owns it and
// its lock guards it; the grid renders it into its own snapshot, and the public
// ViewerViewModel renders it for shells bound to the viewer alone.
//
// Opening, and every navigation, runs under a guard: each begins a navigation (ending
// the one under way and advancing the navigation sequence) and writes its result only
// while its context is live and the sequence is still its own. Closing advances the
// sequence too, so no late result reopens or changes the viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/context.h"
#include "core/base/error.h"
#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/viewer/viewer_page_window.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

class GridViewModel;

// The viewer's state; the all-zero value is the closed viewer.
struct ViewerStateData {
  bool open = false;
  int64_t collection_id = 0;  // the grid's album when the viewer opened
  int64_t current_id = 0;
  int64_t current_visual = 0;
  int64_t prev_id = 0;  // the nearest medium before the current one, 0 when none or unknown
  int64_t prev_visual = 0;
  int64_t next_id = 0;
  int64_t next_visual = 0;
  ViewerItemInfo item_info;
  std::optional<ViewerMetaData> meta_data;
  std::vector<ViewerSearchLabel> labels;
  bool can_modify_col = false;  // true outside an album
  bool automatic_backup = false;
  std::vector<ViewerPage> page_items;  // ascending media index
  int64_t pending_share = 0;           // 1 while a share of the current medium waits
  int64_t pending_add_to_album = 0;    // the medium waiting for an album choice
};

// The delegate's labels as the state carries them, in the same order.
std::vector<ViewerSearchLabel> ToViewerLabels(const std::vector<ViewerLabelData>& data);

class GridViewer {
 public:
  explicit GridViewer(GridViewModel& grid) : grid_(grid) {}
  GridViewer(const GridViewer&) = delete;
  GridViewer& operator=(const GridViewer&) = delete;

  void OpenWithContext(const base::Context& ctx, int64_t id) {
    OpenWithContextAndScroll(ctx, id, false);
  }
  // Shows the medium at once (its place from the grid's cache, else from the library,
  // then the delegate's answers for this medium only) and loads its neighbours and the page
  // window on a thread of the grid's. With `scroll` the grid is asked to centre it.
  // Does nothing without a delegate or for a medium the grid does not show.
  void OpenWithContextAndScroll(const base::Context& ctx, int64_t id, bool scroll);
  // Ends any navigation under way; an open viewer becomes closed and both surfaces
  // are told.
  void Close();

  // Moves to another medium: a step to a neighbour, which becomes the current one while
  // the medium left becomes the neighbour behind it, or a jump to a medium the window or
  // the grid has loaded. Asking for the medium shown ends the navigation under way.
  void NavigateWithContext(const base::Context& ctx, int64_t target);
  // Acts on the medium shown through the delegate. Toggles show their effect when the
  // core reports the change; deleting closes the viewer, removing from the album moves
  // on to a neighbour.
  void PerformActionWithContext(const base::Context& ctx, ViewerAction action);
  // Edits of the medium shown; the information panel is read again afterwards, and the
  // labels too after a change of time or place. A failed edit changes nothing.
  void UpdateDescriptionWithContext(const base::Context& ctx, const std::string& text);
  void UpdateTimestampWithContext(const base::Context& ctx, int64_t unix_seconds);
  void UpdateGPSWithContext(const base::Context& ctx, const ViewerGPSUpdate& update);
  // Leaves the medium shown, which no longer belongs to the grid: to the next medium,
  // else the previous one, else the viewer closes. The grid's range is read again first,
  // so that the move and the new neighbours are placed in the grid without it.
  void RemoveCurrentItem(const base::Context& ctx);
  // Asks the shell's share sheet for the medium shown; a state is pushed in any case.
  void RequestShare();
  void DismissShare();

  // For the grid's change notifications, with the grid's lock held.
  bool IsOpenLocked() const { return state_.open; }
  // The medium's pages take the source's type, loading flag and locator; whether the
  // window holds the medium.
  bool MediaChangedLocked(int64_t id, const ViewerPageSource& source);
  void MediaLikeChangedLocked(int64_t id, bool liked);
  void MediaHiddenChangedLocked(int64_t id, bool hidden, bool blur_hidden);
  void MediaStateChangedLocked(int64_t id, int64_t state);
  // Reads the item of the medium shown again when it is `id`; whether it did. Calls the
  // delegate under the grid's lock.
  bool RefreshItemIfNeededLocked(int64_t id);
  // Whether the viewer, open on `id`, must leave it: it no longer belongs to what the
  // grid shows, or it is hidden while hidden media are blurred.
  bool ShouldRemoveCurrentItemLocked(int64_t id) const;
  void UpdateBlurPageItemsLocked(bool blur_hidden);

  // With the grid's lock held.
  ViewerState RenderLocked() const;
  std::vector<ViewerAction> AvailableActionsLocked() const;

  int64_t CurrentID();
  bool HasPendingShare();
  // Remembers the current medium for the shell's album choice; nothing is pushed.
  void RequestAddToAlbum();
  // Adds the remembered medium to the chosen album (none for an id of 0 or less). False
  // when no medium was remembered, which leaves the answer to the grid's selection; an
  // error means it was remembered and could not be added.
  base::Result<bool> HandleAddToAlbumResponse(const base::Context& ctx, int64_t collection_id);

  // The navigation guard.
  struct Navigation {
    base::Context ctx;
    base::CancelFunc cancel;
    int64_t seq = 0;
  };
  // With the grid's lock held: ends the navigation under way and begins a new one.
  Navigation BeginNavigationLocked(const base::Context& ctx);
  // Run on every way out of a navigation: ends its context and forgets its cancel
  // function unless a newer navigation has begun.
  void FinishNavigation(const base::CancelFunc& cancel, int64_t seq);

 private:
  // Finishes a navigation on every way out of the scope that began it.
  struct NavigationEnd {
    GridViewer& viewer;
    const Navigation& nav;
    ~NavigationEnd() { viewer.FinishNavigation(nav.cancel, nav.seq); }
  };

  // Where a navigation goes.
  struct Move {
    int64_t id = 0;
    int64_t visual = 0;
    int direction = 0;  // +1 towards higher visual indexes, -1 back, 0 in place
    // A step keeps the medium left as its neighbour behind and reads only the side ahead.
    bool step = false;
    int64_t left_id = 0;
    int64_t left_visual = 0;
    int64_t skip = 0;  // a medium that must not become a neighbour
  };
  // Reads what the viewer shows of the move's medium, its neighbours and window, and
  // shows them while the navigation is still the latest.
  void ShowMove(const Navigation& nav, const std::shared_ptr<GridDelegate>& delegate,
                const Move& move);
  // Moves from `removed` to medium `id`, placed in the grid afresh; kNotInGrid when the
  // grid no longer shows it, kDone otherwise (also when the viewer left `removed` itself).
  enum class MoveResult { kDone, kNotInGrid };
  MoveResult MoveOnFrom(const base::Context& ctx, int64_t removed, int64_t id, int direction);
  // Entered with the grid's lock held: ends the navigation under way, closes the viewer
  // and tells both surfaces.
  void ResetToClosedLocked(std::unique_lock<std::mutex> lock);
  // The visual index of a medium the window or the grid's tiles hold.
  std::optional<int64_t> FindVisualIndexOfMediaLocked(int64_t id) const;
  // Asks the grid behind the viewer to centre visual index `visual`.
  void CentreGridLocked(int64_t visual);
  // Applies an edit of the medium shown and reads its panel (and labels) again.
  void ApplyEdit(const base::Context& ctx,
                 const std::function<base::Result<>(GridDelegate&, int64_t)>& edit,
                 bool reread_labels);

  // What phase 2 of an opening needs to know of phase 1.
  struct OpenedMedium {
    std::shared_ptr<GridDelegate> delegate;
    int64_t id = 0;
    int64_t visual = 0;
    int64_t media_index = 0;
    base::SteadyTime started;
  };
  // Loads the neighbours and the window of an opened medium, prefetches, and shows them
  // while the opening is still the latest navigation.
  void FinishOpenWindow(const Navigation& nav, const OpenedMedium& opened);
  // With the grid's lock held: ends the navigation under way without beginning one.
  void AbandonNavigationLocked();
  int64_t ElapsedMs(base::SteadyTime since) const;

  GridViewModel& grid_;
  ViewerStateData state_;
  int64_t navigation_seq_ = 0;
  base::CancelFunc navigation_cancel_;
};

}  // namespace brendolax::viewmodels
