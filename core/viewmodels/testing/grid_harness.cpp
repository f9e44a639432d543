#include "core/viewmodels/testing/grid_harness.h"

#include <string>

namespace brendolax::viewmodels::testing {

GridHarness::GridHarness() {
  library.SetSetting("gridGrouping", "day");
  grid = std::make_unique<GridViewModel>(library, *translations, log.logger(), clock);
}

int64_t GridHarness::Listen() {
  return grid->SetHandler([this](const GridViewSnapshot& state) {
    std::lock_guard lock(mu_);
    states_.push_back(state);
  });
}

size_t GridHarness::StateCount() const {
  std::lock_guard lock(mu_);
  return states_.size();
}

GridViewSnapshot GridHarness::LastState() const {
  std::lock_guard lock(mu_);
  return states_.empty() ? GridViewSnapshot() : states_.back();
}

std::vector<std::string> GridHarness::Entries() {
  std::vector<std::string> out;
  const GridViewSnapshot state = grid->Render();
  for (const GridEntry& entry : state.entries()) {
    out.push_back(std::to_string(entry.index()) + ":" +
                  (entry.has_header() ? "h" : std::to_string(entry.media().id())));
  }
  return out;
}

}  // namespace brendolax::viewmodels::testing
