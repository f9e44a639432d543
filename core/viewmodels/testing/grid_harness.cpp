/*
 * Wires a real grid view model to an in-memory library, a fake clock and a captured log, and
 * records the states that the grid and a viewer over it push. Nothing is recorded until Listen or
 * ListenToViewer registers a handler, whereas Entries renders the current state itself and needs
 * none.
 */
#include "core/viewmodels/testing/grid_harness.h"

#include <string>

namespace brendolax::viewmodels::testing {

namespace {

std::shared_ptr<const i18n::Translations> EnglishTexts() {
  static const std::shared_ptr<const i18n::Translations> texts = i18n::NewTranslations();
  return texts;
}

}  // namespace

GridHarness::GridHarness() : translations(EnglishTexts()) {
  library.SetSetting("gridGrouping", "day");
  grid = std::make_unique<GridViewModel>(library, *translations, log.logger(), clock);
}

GridHarness::~GridHarness() {
  grid->Close();
  viewer.reset();
}

int64_t GridHarness::Listen() { return grid->SetHandler(states.Handler()); }

ViewerViewModel& GridHarness::ListenToViewer() {
  viewer = std::make_unique<ViewerViewModel>(*grid);
  viewer->SetHandler(viewer_states.Handler());
  return *viewer;
}

std::vector<std::string> GridHarness::Entries() {
  std::vector<std::string> out;
  const GridViewSnapshot state = grid->Render();
  for (const GridEntry& entry : state.entries()) {
    // A header at index 0 followed by medium 7 gives "0:h" and "1:7".
    out.push_back(std::to_string(entry.index()) + ":" +
                  (entry.has_header() ? "h" : std::to_string(entry.media().id())));
  }
  return out;
}

std::vector<int64_t> NumbersFromTo(int64_t first, int64_t last) {
  std::vector<int64_t> out;
  // Both ends are included: 3 to 5 gives 3, 4, 5, and a first above last gives an empty list.
  for (int64_t i = first; i <= last; ++i) out.push_back(i);
  return out;
}

}  // namespace brendolax::viewmodels::testing
