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
#include <memory>
#include <optional>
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
