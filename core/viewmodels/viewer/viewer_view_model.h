// The viewer as shells bound to "viewer" see it: a view model of its own handlers that
// renders the grid-owned viewer as a ViewerState and hands its events to it. It holds
// no state of its own.
//
// Its mutex guards only its handler table and is taken before the grid's (its render
// takes the grid's lock); the grid pushes its state only after releasing its own lock,
// through the handlers' view model, which it holds for the push: a viewer that goes
// meanwhile closes that view model, and a late push then reaches no one. Its background
// events run on the grid's threads and do not touch it.
#pragma once

#include <cstdint>

#include "core/base/context.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::viewmodels {

class ViewerViewModel {
 public:
  using Handler = ViewModel<ViewerState>::Handler;

  // Registers itself with the grid, which must outlive it.
  explicit ViewerViewModel(GridViewModel& grid);
  ~ViewerViewModel();
  ViewerViewModel(const ViewerViewModel&) = delete;
  ViewerViewModel& operator=(const ViewerViewModel&) = delete;

  // 0 for an empty handler; nothing is pushed at registration.
  int64_t SetHandler(Handler handler) { return vm_->SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_->UnsetHandler(id); }
  ViewerState Render() { return vm_->Render(); }

  void HandleEvent(const ViewerEvent& event) {
    HandleEventWithContext(base::Context::Background(), event);
  }
  // Opening, navigation, actions, edits and the album answer run on threads of their own
  // under `ctx` (the bound instance's, so releasing it stops them at their next check);
  // closing, dismissing the share and the album request run on the calling thread. An
  // event without payload is ignored.
  void HandleEventWithContext(const base::Context& ctx, const ViewerEvent& event);

  // What the share sheet shares while the viewer holds a share request.
  int64_t CurrentID() { return grid_.viewer().CurrentID(); }
  bool HasPendingShare() { return grid_.viewer().HasPendingShare(); }

 private:
  std::shared_ptr<ViewModel<ViewerState>> vm_;
  GridViewModel& grid_;
};

}  // namespace brendolax::viewmodels
