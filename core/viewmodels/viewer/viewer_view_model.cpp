#include "core/viewmodels/viewer/viewer_view_model.h"

namespace brendolax::viewmodels {

ViewerViewModel::ViewerViewModel(GridViewModel& grid)
    : vm_([&grid] { return grid.RenderViewer(); }), grid_(grid) {
  grid_.SetViewerViewModel(this);
}

ViewerViewModel::~ViewerViewModel() { grid_.SetViewerViewModel(nullptr); }

void ViewerViewModel::HandleEventWithContext(const base::Context& ctx, const ViewerEvent& event) {
  GridViewer& viewer = grid_.viewer();
  switch (event.payload_case()) {
    case ViewerEvent::kOpenItem:
      grid_.RunInBackground(ctx, [&viewer, id = event.openitem()](const base::Context& run) {
        viewer.OpenWithContext(run, id);
      });
      return;
    case ViewerEvent::kClose:
      viewer.Close();
      return;
    case ViewerEvent::kRequestAddToAlbum:
      if (event.requestaddtoalbum()) viewer.RequestAddToAlbum();
      return;
    case ViewerEvent::kAddToAlbumResponse:
      grid_.RunInBackground(ctx, [this, id = event.addtoalbumresponse()](const base::Context& run) {
        auto added = grid_.viewer().HandleAddToAlbumResponse(run, id);
        if (!added)
          grid_.logger().Error("failed to add viewer media to album", "error", added.error());
      });
      return;
    default:
      return;
  }
}

}  // namespace brendolax::viewmodels
