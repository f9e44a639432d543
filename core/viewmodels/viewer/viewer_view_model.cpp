/*
 * Turns each viewer event into one call on the viewer the grid owns, and lets the grid push viewer
 * state through a view model registered with it for this object's lifetime. Calls that take a
 * context go through the grid's RunInBackground, the others run before HandleEventWithContext
 * returns. No outcome is handed back to the sender; state is rendered by asking the grid again.
 */
#include "core/viewmodels/viewer/viewer_view_model.h"

namespace brendolax::viewmodels {

// The render callback captures the grid itself and not this object, so a push that still holds the
// view model after destruction does not reach into a dead ViewerViewModel.
ViewerViewModel::ViewerViewModel(GridViewModel& grid)
    : vm_(std::make_shared<ViewModel<ViewerState>>([&grid] { return grid.RenderViewer(); })),
      grid_(grid) {
  grid_.SetViewerViewModel(vm_);
}

ViewerViewModel::~ViewerViewModel() {
  grid_.SetViewerViewModel(nullptr);
  // A push the grid began before still holds it; closed, it reaches no handler.
  vm_->Close();
}

void ViewerViewModel::HandleEventWithContext(const base::Context& ctx, const ViewerEvent& event) {
  GridViewer& viewer = grid_.viewer();
  switch (event.payload_case()) {
    case ViewerEvent::kOpenItem:
      // The task can outlive both the event and this object, so it copies the payload and refers
      // only to the grid's viewer. The other background cases do the same.
      grid_.RunInBackground(ctx, [&viewer, id = event.openitem()](const base::Context& run) {
        viewer.OpenWithContext(run, id);
      });
      return;
    case ViewerEvent::kClose:
      viewer.Close();
      return;
    case ViewerEvent::kNavigateToItem:
      grid_.RunInBackground(ctx, [&viewer, id = event.navigatetoitem()](const base::Context& run) {
        viewer.NavigateWithContext(run, id);
      });
      return;
    case ViewerEvent::kPerformAction:
      grid_.RunInBackground(ctx,
                            [&viewer, action = event.performaction()](const base::Context& run) {
                              viewer.PerformActionWithContext(run, action);
                            });
      return;
    case ViewerEvent::kUpdateTimestamp:
      grid_.RunInBackground(ctx,
                            [&viewer, seconds = event.updatetimestamp()](const base::Context& run) {
                              viewer.UpdateTimestampWithContext(run, seconds);
                            });
      return;
    case ViewerEvent::kUpdateGPS:
      grid_.RunInBackground(ctx, [&viewer, update = event.updategps()](const base::Context& run) {
        viewer.UpdateGPSWithContext(run, update);
      });
      return;
    case ViewerEvent::kUpdateDescription:
      grid_.RunInBackground(ctx,
                            [&viewer, text = event.updatedescription()](const base::Context& run) {
                              viewer.UpdateDescriptionWithContext(run, text);
                            });
      return;
    case ViewerEvent::kDismissShare:
      viewer.DismissShare();
      return;
    case ViewerEvent::kRequestAddToAlbum:
      // A bool payload can be present and false; that asks for nothing.
      if (event.requestaddtoalbum()) viewer.RequestAddToAlbum();
      return;
    case ViewerEvent::kAddToAlbumResponse:
      grid_.RunInBackground(
          ctx, [&grid = grid_, id = event.addtoalbumresponse()](const base::Context& run) {
            // The sender has long gone on, so a failure can only be logged.
            auto added = grid.viewer().HandleAddToAlbumResponse(run, id);
            if (!added)
              grid.logger().Error("failed to add viewer media to album", "error", added.error());
          });
      return;
    default:
      return;
  }
}

}  // namespace brendolax::viewmodels
