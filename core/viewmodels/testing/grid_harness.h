// A timeline grid over a FakeGridLibrary grouped by day, with a fake delegate (not yet
// set), a fake clock, English texts and a kept log, collecting every state it pushes.
//
//   testing::GridHarness h;
//   h.library.SetMedia(testing::FakeGridLibrary::DaySections({30, 30}, newest));
//   h.Listen();                 // the first handler loads the timeline
//   h.grid->SetInView(40, 59);
#pragma once

#include <memory>
#include <vector>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/testing/fake_grid_delegate.h"
#include "core/viewmodels/testing/fake_grid_library.h"
#include "core/viewmodels/testing/state_recorder.h"
#include "core/viewmodels/viewer/viewer_view_model.h"

namespace brendolax::viewmodels::testing {

class GridHarness {
 public:
  GridHarness();
  // Closes the grid first, so that no background step outlives what it uses.
  ~GridHarness();

  // Registers a handler that keeps the states; returns its id.
  int64_t Listen();
  size_t StateCount() const { return states.Count(); }
  GridViewSnapshot LastState() const { return states.Last(); }

  // Makes the public viewer over the grid, with a handler that keeps its states.
  ViewerViewModel& ListenToViewer();

  // Visual index and "h" or the medium id of every entry of the current state.
  std::vector<std::string> Entries();

  FakeGridLibrary library;
  std::shared_ptr<FakeGridDelegate> delegate = std::make_shared<FakeGridDelegate>();
  base::FakeClock clock;
  // English, shared by every harness: reading the tables costs more than a test step.
  std::shared_ptr<const i18n::Translations> translations;
  base::LogCapture log;
  StateRecorder<GridViewSnapshot> states;
  StateRecorder<ViewerState> viewer_states;
  std::unique_ptr<GridViewModel> grid;  // made over everything above
  std::unique_ptr<ViewerViewModel> viewer;
};

// first, first + 1, …, last: ids or positions a test expects in order.
std::vector<int64_t> NumbersFromTo(int64_t first, int64_t last);

}  // namespace brendolax::viewmodels::testing
