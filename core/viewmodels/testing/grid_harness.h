// A timeline grid over a FakeGridLibrary grouped by day, with a fake delegate (not yet
// set), a fake clock, English texts and a kept log, collecting every state it pushes.
//
//   testing::GridHarness h;
//   h.library.SetMedia(testing::FakeGridLibrary::DaySections({30, 30}, newest));
//   h.Listen();                 // the first handler loads the timeline
//   h.grid->SetInView(40, 59);
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/testing/fake_grid_delegate.h"
#include "core/viewmodels/testing/fake_grid_library.h"

namespace brendolax::viewmodels::testing {

class GridHarness {
 public:
  GridHarness();

  // Registers a handler that keeps the states; returns its id.
  int64_t Listen();
  size_t StateCount() const;
  GridViewSnapshot LastState() const;

  // Visual index and "h" or the medium id of every entry of the current state.
  std::vector<std::string> Entries();

  FakeGridLibrary library;
  std::shared_ptr<FakeGridDelegate> delegate = std::make_shared<FakeGridDelegate>();
  base::FakeClock clock;
  std::unique_ptr<i18n::Translations> translations = i18n::NewTranslations();
  base::LogCapture log;
  std::unique_ptr<GridViewModel> grid;  // made last, over everything above

 private:
  mutable std::mutex mu_;
  std::vector<GridViewSnapshot> states_;
};

}  // namespace brendolax::viewmodels::testing
