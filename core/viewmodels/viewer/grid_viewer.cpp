// Opening, closing and rendering the grid-owned viewer, its actions, the navigation
// guard and the requests that other screens complete.
#include "core/viewmodels/viewer/grid_viewer.h"

#include <chrono>
#include <utility>

#include "core/base/format.h"
#include "core/db/repo/repo_types.h"
#include "core/viewmodels/derived_context.h"
#include "core/viewmodels/grid/grid_page_plan.h"
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

std::vector<ViewerSearchLabel> ToViewerLabels(const std::vector<ViewerLabelData>& data) {
  std::vector<ViewerSearchLabel> labels;
  labels.reserve(data.size());
  for (const ViewerLabelData& d : data) {
    ViewerSearchLabel& label = labels.emplace_back();
    label.set_id(d.id);
    label.set_type(d.type);
    label.set_value(d.value);
  }
  return labels;
}

int64_t GridViewer::ElapsedMs(base::SteadyTime since) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(grid_.clock_.SteadyNow() - since)
      .count();
}

// Cancels the navigation under way and numbers the new one, so that only the latest is current.
// Later steps compare their number with navigation_seq_ under the lock before they write to the
// state.
GridViewer::Navigation GridViewer::BeginNavigationLocked(const base::Context& ctx) {
  if (navigation_cancel_) std::exchange(navigation_cancel_, nullptr)();
  const int64_t seq = ++navigation_seq_;
  // The grid's Close ends it too.
  base::CancellableContext nav = grid_.Bound(ctx);
  navigation_cancel_ = nav.cancel;
  return {std::move(nav.ctx), std::move(nav.cancel), seq};
}

// Takes the grid's lock itself, so callers must have released it first.
void GridViewer::FinishNavigation(const base::CancelFunc& cancel, int64_t seq) {
  cancel();
  auto lock = grid_.vm_.Lock();
  // A newer navigation keeps its own.
  if (navigation_seq_ == seq) navigation_cancel_ = nullptr;
}

// Raising the number without starting a successor makes a load that is already past its context
// check fail the number check: one numbered 4 then finds 5.
void GridViewer::AbandonNavigationLocked() {
  if (navigation_cancel_) std::exchange(navigation_cancel_, nullptr)();
  ++navigation_seq_;
}

// Works in phases: it copies the grid's fields under the lock, locates the medium and asks the
// delegate without it, then publishes the current page under it again. Neighbours and the wider
// window of pages follow in a background task, so the medium shows before they are read.
void GridViewer::OpenWithContextAndScroll(const base::Context& ctx, int64_t id, bool scroll) {
  const base::SteadyTime started = grid_.clock_.SteadyNow();
  if (ctx.Done()) return;
  Navigation nav;
  int64_t collection_id = 0;
  bool can_modify = true;
  bool blur = true;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = grid_.vm_.Lock();
    nav = BeginNavigationLocked(ctx);
    collection_id = grid_.grid_context_.collection_id;
    can_modify = collection_id == 0 || grid_.collection_can_modify_;
    blur = grid_.blur_hidden_;
    delegate = grid_.delegate_;
  }
  if (!delegate || nav.ctx.Done()) return FinishNavigation(nav.cancel, nav.seq);
  const std::optional<GridViewModel::LocatedMedium> located = grid_.LocateMedium(nav.ctx, id);
  // The viewer keeps whatever it showed.
  if (!located) return FinishNavigation(nav.cancel, nav.seq);
  const int64_t visual = located->visual;
  int64_t media_index = 0;
  {
    auto lock = grid_.vm_.Lock();
    // The visual index counts section anchors as well as media, the media index media alone. With
    // anchors at 0 and 31, visual index 33 is media index 31.
    media_index = visual - CountAnchorsBeforeVisualIndex(grid_.section_anchors_, visual);
  }
  // These calls run without the lock, so a delegate that calls back into the grid does not block
  // on it.
  ViewerItemInfo info = delegate->GetItem(id);
  std::optional<ViewerMetaData> meta = delegate->GetMetaData(id);
  std::vector<ViewerSearchLabel> labels = ToViewerLabels(delegate->GetViewerLabels(id));
  const bool automatic_backup = delegate->AutomaticBackup();
  ViewerPage current =
      BuildViewerPageItem(delegate.get(), id, media_index, blur, located->media_type);

  auto lock = grid_.vm_.Lock();
  // While the lock was free the context may have ended, or a newer navigation or a close may have
  // raised the number; what was gathered is then dropped.
  if (nav.ctx.Done() || nav.seq != navigation_seq_) {
    // FinishNavigation locks the same mutex, which is not recursive.
    lock.unlock();
    return FinishNavigation(nav.cancel, nav.seq);
  }
  // The requests of the medium shown before are kept: the shell may still answer them.
  const int64_t pending_share = state_.pending_share;
  const int64_t pending_add_to_album = state_.pending_add_to_album;
  // Replaces the whole state, so the previous and next ids fall back to their defaults until
  // FinishOpenWindow fills them in.
  state_ = ViewerStateData{.open = true,
                           .collection_id = collection_id,
                           .current_id = id,
                           .current_visual = visual,
                           .item_info = std::move(info),
                           .meta_data = std::move(meta),
                           .labels = std::move(labels),
                           .can_modify_col = can_modify,
                           .automatic_backup = automatic_backup,
                           .pending_share = pending_share,
                           .pending_add_to_album = pending_add_to_album};
  state_.page_items.push_back(std::move(current));
  if (scroll) CentreGridLocked(visual);
  grid_.NotifyGridAndViewer(std::move(lock));
  grid_.logger_.Info("viewer open: current item ready", "id", id, "elapsedMs", ElapsedMs(started));

  const OpenedMedium opened{.delegate = std::move(delegate),
                            .id = id,
                            .visual = visual,
                            .media_index = media_index,
                            .started = started};
  // The task holds copies of nav and opened, because this function may return before it runs; the
  // copied shared pointer keeps the delegate alive.
  const bool started_window = grid_.vm_.tasks().Go([this, nav, opened](const base::Context& group) {
    // The grid's Close ends the window load too.
    const base::CancellableContext linked = DeriveCancelableContext(nav.ctx, group);
    // The linked context ends with either parent, while the cancel function and number stay those
    // of the navigation, so that finishing it still matches navigation_seq_.
    FinishOpenWindow({linked.ctx, nav.cancel, nav.seq}, opened);
    linked.cancel();
  });
  // Without a task nothing else would end this navigation.
  if (!started_window) FinishNavigation(nav.cancel, nav.seq);
}

// Reads neighbours and pages without the lock, then writes them in one change, so that handlers
// see the complete window in a single state.
void GridViewer::FinishOpenWindow(const Navigation& nav, const OpenedMedium& opened) {
  // Declared before the lock below, so on every return it is destroyed after that lock is
  // released.
  const NavigationEnd end{*this, nav};
  if (nav.ctx.Done()) return;

  const base::SteadyTime window_started = grid_.clock_.SteadyNow();
  const ViewerNeighbours neighbours = grid_.LoadAdjacentViewerIDs(nav.ctx, opened.visual);
  std::vector<ViewerPage> pages =
      grid_.LoadViewerPageItems(nav.ctx, opened.delegate.get(), opened.visual, 0);
  PrefetchViewerMediaWithContext(nav.ctx, opened.delegate.get(),
                                 ViewerPrefetchIDsFromPageItems(pages, opened.media_index, 0));
  if (nav.ctx.Done()) return;

  auto lock = grid_.vm_.Lock();
  // During the load the viewer may have been closed or moved to another medium, whose state these
  // results must not overwrite.
  if (nav.ctx.Done() || nav.seq != navigation_seq_ || !state_.open ||
      state_.current_id != opened.id) {
    return;
  }
  state_.prev_id = neighbours.prev_id;
  state_.prev_visual = neighbours.prev_visual;
  state_.next_id = neighbours.next_id;
  state_.next_visual = neighbours.next_visual;
  // Counted before the move below empties the vector, as the log line still needs it.
  const int64_t page_count = static_cast<int64_t>(pages.size());
  // A window that could not be read leaves the current page alone.
  if (!pages.empty()) state_.page_items = std::move(pages);
  grid_.NotifyGridAndViewer(std::move(lock));
  grid_.logger_.Info("viewer open: window loaded", "id", opened.id, "pageItems", page_count,
                     "windowMs", ElapsedMs(window_started), "totalMs", ElapsedMs(opened.started));
}

void GridViewer::Close() {
  auto lock = grid_.vm_.Lock();
  // A closed viewer may still have an opening under way; abandoning it keeps the viewer from
  // appearing afterwards.
  if (!state_.open) return AbandonNavigationLocked();
  ResetToClosedLocked(std::move(lock));
}

void GridViewer::ResetToClosedLocked(std::unique_lock<std::mutex> lock) {
  AbandonNavigationLocked();
  // Pending share and album requests are dropped here too, whereas opening another medium carries
  // them over.
  state_ = {};
  grid_.NotifyGridAndViewer(std::move(lock));
}

void GridViewer::CentreGridLocked(int64_t visual) {
  grid_.pending_scroll_index_ = visual;
  grid_.pending_scroll_anchor_ = PENDING_SCROLL_ANCHOR_CENTER;
  // The raised number tells a repeated request for the same index from the one before.
  ++grid_.pending_scroll_seq_;
}

// Builds the message from the state alone; a closed viewer gives a default message. The caller
// holds the grid's lock, which also keeps the pointer to the current page valid.
ViewerState GridViewer::RenderLocked() const {
  ViewerState out;
  if (!state_.open) return out;
  const ViewerPageItem* current = nullptr;
  int current_index = 0;
  for (const ViewerPage& p : state_.page_items) {
    *out.add_pageitems() = p.page;
    if (p.id == state_.current_id) {
      current = &p.page;
      // The page was just appended, so as the third one it gets index 2.
      current_index = out.pageitems_size() - 1;
    }
  }
  if (!current) {
    // The window failed to load after a move: a loading page for the medium alone.
    out.clear_pageitems();
    ViewerPageItem* loading = out.add_pageitems();
    loading->set_mediaid(state_.current_id);
    loading->set_loading(true);
    *out.mutable_currentpage() = *loading;
    // Returning here leaves out metadata, labels, actions and the pending share.
    return out;
  }
  out.set_currentpageindex(current_index);
  *out.mutable_currentpage() = *current;
  for (const ViewerPage& p : state_.page_items) {
    // Neighbours are found by media index, not by place in the list: for a current page at 31 only
    // 30 and 32 qualify, and a gap leaves that side unset.
    if (p.page.mediaindex() == current->mediaindex() - 1 && !out.has_previouspage()) {
      *out.mutable_previouspage() = p.page;
    }
    if (p.page.mediaindex() == current->mediaindex() + 1 && !out.has_nextpage()) {
      *out.mutable_nextpage() = p.page;
    }
  }
  // Taken from the neighbour ids, so it can be true while the neighbour's page is not among those
  // loaded.
  out.set_hasprevious(state_.prev_id != 0);
  out.set_hasnext(state_.next_id != 0);
  if (state_.meta_data) *out.mutable_metadata() = *state_.meta_data;
  for (const ViewerSearchLabel& label : state_.labels) *out.add_labels() = label;
  for (ViewerAction action : AvailableActionsLocked()) out.add_availableactions(action);
  out.set_uploadedbyname(state_.item_info.uploaded_by_name);
  out.set_pendingshare(state_.pending_share);
  return out;
}

std::vector<ViewerAction> GridViewer::AvailableActionsLocked() const {
  const ViewerItemInfo& info = state_.item_info;
  std::vector<ViewerAction> actions;
  if (info.owned_by_me) {
    actions.push_back(VIEWER_ACTION_TOGGLE_LIKE);
    actions.push_back(VIEWER_ACTION_TOGGLE_TRASH);
    actions.push_back(info.state == db::kUploadStateTrashed ? VIEWER_ACTION_DELETE_FOREVER
                                                            : VIEWER_ACTION_TOGGLE_HIDE);
    // Sharing needs automatic backup or a state above 0. Otherwise a state below
    // kUploadStatePending offers a manual backup, and any other state adds neither action.
    if (state_.automatic_backup || info.state > 0) {
      actions.push_back(VIEWER_ACTION_SHARE);
    } else if (info.state < db::kUploadStatePending) {
      // Only media the backup ignores can be queued by hand.
      actions.push_back(VIEWER_ACTION_BACKUP_ITEM);
    }
  } else {
    actions.push_back(VIEWER_ACTION_SHARE);
  }
  // Applies to media of other owners too, since it depends on the collection and not on the
  // medium.
  if (state_.collection_id != 0 && state_.can_modify_col) {
    actions.push_back(VIEWER_ACTION_REMOVE_FROM_COLLECTION);
    actions.push_back(VIEWER_ACTION_CHANGE_COLLECTION_COVER);
  }
  return actions;
}

int64_t GridViewer::CurrentID() {
  auto lock = grid_.vm_.Lock();
  return state_.current_id;
}

bool GridViewer::HasPendingShare() {
  auto lock = grid_.vm_.Lock();
  return state_.pending_share > 0;
}

void GridViewer::RequestAddToAlbum() {
  auto lock = grid_.vm_.Lock();
  // Remembers the medium shown now, so moving on before the answer does not change which one is
  // added. A second request replaces an unanswered one.
  if (state_.open) state_.pending_add_to_album = state_.current_id;
}

// Gives false when no request was waiting or the grid is closed, true when the answer was handled,
// a cancelled picker included, and an error when adding failed or could not start.
base::Result<bool> GridViewer::HandleAddToAlbumResponse(const base::Context& ctx,
                                                        int64_t collection_id) {
  int64_t medium = 0;
  std::shared_ptr<GridDelegate> delegate;
  {
    auto lock = grid_.vm_.Lock();
    if (state_.pending_add_to_album == 0 || grid_.Closed()) return false;
    // Taken out under the lock, so a second answer finds 0 and returns false. The request is used
    // up even if a later step fails.
    medium = std::exchange(state_.pending_add_to_album, 0);
    delegate = grid_.delegate_;
  }
  if (auto ended = ctx.Err()) return *ended;
  if (collection_id <= 0) return true;  // the shell's picker was cancelled
  if (!delegate) return base::Error("cannot add viewer media without a grid delegate");
  if (auto added = delegate->AddToCollectionBulk(collection_id, {medium}); !added) {
    return base::Errorf("add viewer media to album %d: %w", collection_id, added.error());
  }
  return true;
}

}  // namespace brendolax::viewmodels
