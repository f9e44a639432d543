// Where a shell's view models meet the core. Once the host hands them over, the
// hub's changes reach the grid and the album list, a cached picture refreshes
// the grid, the album cover and the widget, the end of a session puts the login
// back, the sync and upload runs report to the sync line, the settings, the
// upload queue, the app and the onboarding, the search screens learn when their
// samples went stale, and the settings screen is filled from the account. Until
// then, and for a front end without view models (the command line), every report
// skips them.
//
// The facade makes one at construction and hands it to the core as the screens
// a session's end touches; the host attaches its view models once and detaches
// them before it closes them.
#pragma once

#include <memory>
#include <mutex>

#include "core/app/components.h"
#include "core/app/operation_guard.h"
#include "core/app/session_seams.h"
#include "core/app/view_model_adapters.h"
#include "core/facade/account_area.h"
#include "core/facade/view_model_set.h"
#include "core/intake/core_intake.h"
#include "core/library/search_sample_caches.h"

namespace brendolax::facade {

class ViewModelWiring final : public app::SessionScreens {
 public:
  // Everything given outlives the object.
  ViewModelWiring(const app::Components& components, app::OperationGuard& guard,
                  intake::CoreIntake& intake, library::SearchSampleCaches& samples,
                  AccountArea& account);
  ~ViewModelWiring() override;
  ViewModelWiring(const ViewModelWiring&) = delete;
  ViewModelWiring& operator=(const ViewModelWiring&) = delete;

  // Wires the view models (grid and viewer may be absent, every other one must
  // be there) and fills the settings screen; a second call replaces the first.
  void Attach(const ViewModelSet& models);
  // The core reaches none of them from now on.
  void Detach();

  // The settings screen from the account now, and the sync screen's connection
  // type; only logged without a settings screen.
  void RefreshSettings();

  // What the end of a session does to the view models.
  void ShowLoggedOut(bool switch_sync_onboarding_off) override;
  void RefreshSync() override;

 private:
  // The adapters registered with the hub, and what they call on.
  struct Adapters;

  ViewModelSet Current() const;

  const app::Components& components_;
  app::OperationGuard& guard_;
  intake::CoreIntake& intake_;
  library::SearchSampleCaches& samples_;
  AccountArea& account_;
  mutable std::mutex mu_;  // guards models_ and adapters_
  ViewModelSet models_;
  std::unique_ptr<Adapters> adapters_;
};

}  // namespace brendolax::facade
