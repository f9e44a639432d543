// The shells' events of the grid and of the viewer over it, each handed to the operation
// it names. The ones that make the viewer or an album call the core run on threads of
// the grid's, so that the event's own thread does not wait for the store and the
// service.
#include "core/viewmodels/grid/grid_view_model.h"

namespace brendolax::viewmodels {

void GridViewModel::HandleEventWithContext(const base::Context& ctx, const GridViewEvent& event) {
  // Runs `task` under `ctx` on a thread of the grid's.
  auto in_background = [&](std::function<void(const base::Context&)> task) {
    RunInBackground(ctx, std::move(task));
  };
  // Boolean payloads act by their presence; their value is not read.
  switch (event.payload_case()) {
    case GridViewEvent::kToggleSelection:
      return ToggleSelection(event.toggleselection().start(), event.toggleselection().end());
    case GridViewEvent::kInViewChanged:
      return SetInViewWithContext(ctx, event.inviewchanged().start(), event.inviewchanged().end());
    case GridViewEvent::kSetFilter:
      return SetFilter(ctx, event.setfilter());
    case GridViewEvent::kPerformAction:
      return PerformAction(event.performaction());
    case GridViewEvent::kClearSelection:
      return ClearSelection();
    case GridViewEvent::kSetColumnCount:
      return SetColumnCount(event.setcolumncount());
    case GridViewEvent::kOpenItem:
      return OpenItem(event.openitem());
    case GridViewEvent::kSetGrouping:
      return SetGrouping(ctx, event.setgrouping());
    case GridViewEvent::kScrollbarPreviewFraction:
      return SetScrollbarPreview(event.scrollbarpreviewfraction());
    case GridViewEvent::kScrollbarCommitFraction:
      return CommitScrollbarFraction(event.scrollbarcommitfraction());
    case GridViewEvent::kSelectSection:
      return SelectSection(event.selectsection());
    case GridViewEvent::kSetContext:
      return SetContext(ctx, event.setcontext().query(), event.setcontext().collectionid());
    case GridViewEvent::kRefresh:
      return Refresh();
    case GridViewEvent::kOpenViewer:
      return in_background([this, id = event.openviewer()](const base::Context& run) {
        OpenViewerAndNavigateWithContext(run, id, false);
      });
    case GridViewEvent::kCloseViewer:
      return viewer_.Close();
    case GridViewEvent::kNavigateViewer:
      return in_background([this, id = event.navigateviewer()](const base::Context& run) {
        viewer_.NavigateWithContext(run, id);
      });
    case GridViewEvent::kViewerPerformAction:
      return in_background([this, action = event.viewerperformaction()](const base::Context& run) {
        viewer_.PerformActionWithContext(run, action);
      });
    case GridViewEvent::kUpdateViewerTimestamp:
      return in_background(
          [this, seconds = event.updateviewertimestamp()](const base::Context& run) {
            viewer_.UpdateTimestampWithContext(run, seconds);
          });
    case GridViewEvent::kUpdateViewerGPS:
      return in_background([this, update = event.updateviewergps()](const base::Context& run) {
        viewer_.UpdateGPSWithContext(run, update);
      });
    case GridViewEvent::kAddToAlbumResponse:
      return in_background([this, id = event.addtoalbumresponse()](const base::Context& run) {
        HandleAddToAlbumResponse(run, id);
      });
    case GridViewEvent::kDismissShare:
      return DismissPendingShare();
    default:
      return;  // no payload, or one this build does not know
  }
}

}  // namespace brendolax::viewmodels
