/*
 * Connects a set of view models to the core and disconnects it again. Attach registers adapters
 * with the observer hub, then gives the screens to the intake and the search samples; Detach
 * undoes this. The set and its adapters sit behind one mutex, which is held only to swap or copy
 * them, while calls into the hub, the intake and the screens run outside it.
 */
#include "core/facade/view_model_wiring.h"

#include <optional>
#include <utility>

#include "core/app/settings.h"
#include "core/app/view_model_changes.h"
#include "core/facade/settings_screen_refresh.h"

namespace brendolax::facade {

// Owns the change adapters together with the observers built on them. Some observers get pointers
// to album and widget inside this struct, so it must not move after construction; the wiring keeps
// it on the heap.
struct ViewModelWiring::Adapters {
  // The album and widget models are dereferenced unchecked and must not be null. Without a grid
  // its two observers stay null, and Register and Unregister skip them.
  explicit Adapters(const ViewModelSet& m) : album(*m.album), widget(*m.widget) {
    if (m.grid) grid.emplace(*m.grid);
    album_collections = std::make_shared<app::AlbumCollectionChangedObserver>(album);
    pictures = std::make_shared<app::CachedPictureObserver>(&album, &widget);
    if (grid) {
      grid_collections = std::make_shared<app::GridCollectionChangedObserver>(*grid);
      grid_media = std::make_shared<app::GridMediaChangedObserver>(*grid, &album);
    }
  }

  void Register(app::ObserverHub& hub) const {
    if (grid_collections) hub.RegisterCollectionObserver(grid_collections);
    if (grid_media) hub.RegisterGridObserver(grid_media);
    hub.RegisterCollectionObserver(album_collections);
    hub.RegisterGridObserver(pictures);
  }

  // Mirrors Register: an observer added there has to be removed here, or the hub would keep it
  // after a Detach.
  void Unregister(app::ObserverHub& hub) const {
    if (grid_collections) hub.UnregisterCollectionObserver(*grid_collections);
    if (grid_media) hub.UnregisterGridObserver(*grid_media);
    hub.UnregisterCollectionObserver(*album_collections);
    hub.UnregisterGridObserver(*pictures);
  }

  // The three change adapters are declared ahead of the observers so that they are destroyed after
  // them.
  std::optional<app::GridViewModelChanges> grid;
  app::AlbumViewModelChanges album;
  app::WidgetViewModelChanges widget;
  std::shared_ptr<app::GridCollectionChangedObserver> grid_collections;
  std::shared_ptr<app::GridMediaChangedObserver> grid_media;
  std::shared_ptr<app::AlbumCollectionChangedObserver> album_collections;
  std::shared_ptr<app::CachedPictureObserver> pictures;
};

ViewModelWiring::ViewModelWiring(const app::Components& components, app::OperationGuard& guard,
                                 intake::CoreIntake& intake, library::SearchSampleCaches& samples,
                                 AccountArea& account)
    : components_(components),
      guard_(guard),
      intake_(intake),
      samples_(samples),
      account_(account) {}

// Does nothing more if the host has already detached.
ViewModelWiring::~ViewModelWiring() { Detach(); }

void ViewModelWiring::Attach(const ViewModelSet& m) {
  // The old set goes first, so a second Attach never leaves two sets of adapters registered.
  Detach();
  auto adapters = std::make_unique<Adapters>(m);
  adapters->Register(components_.hub());
  {
    // Taken only after the hub registration, so mu_ is not held during a call into the hub.
    std::lock_guard lock(mu_);
    models_ = m;
    adapters_ = std::move(adapters);
  }
  intake_.screens().Set(m.sync, m.settings);
  intake_.first_sync_screens().Set(m.app, m.onboarding);
  intake_.upload_screens().Set(m.upload, m.app);
  samples_.SetViewModels(m.search_categories, m.search_category_detail);
  // Must follow the intake's Set calls, because the refresh takes its screens from there and not
  // from models_.
  RefreshSettings();
}

void ViewModelWiring::Detach() {
  std::unique_ptr<Adapters> adapters;
  {
    std::lock_guard lock(mu_);
    // Moving the pointer out leaves adapters_ null, so a repeated Detach finds nothing and returns
    // early. The adapters themselves live on in the local until the function ends, past their
    // removal from the hub.
    adapters = std::move(adapters_);
    models_ = {};
  }
  if (!adapters) return;
  // Once the hub let go of them no notice can reach the view models through them.
  adapters->Unregister(components_.hub());
  intake_.screens().Set(nullptr, nullptr);
  intake_.first_sync_screens().Set(nullptr, nullptr);
  intake_.upload_screens().Set(nullptr, nullptr);
  samples_.SetViewModels(nullptr, nullptr);
}

// Returns a copy whose shared pointers keep the view models alive for the caller, even if Detach
// runs right after the lock is released.
ViewModelSet ViewModelWiring::Current() const {
  std::lock_guard lock(mu_);
  return models_;
}

void ViewModelWiring::RefreshSettings() {
  // After a Detach the settings pointer is null, and the refresh then logs a warning and stops.
  RefreshSettingsViewModel(components_, guard_, account_, intake_.screens().settings().get(),
                           intake_.screens().sync().get());
}

// Works on one snapshot, so a Detach in between cannot empty the set halfway. Each screen is
// tested for null, which makes the call harmless with no view models attached.
void ViewModelWiring::ShowLoggedOut(bool switch_sync_onboarding_off) {
  const ViewModelSet m = Current();
  if (m.login) m.login->SetLoggedOut();
  if (m.onboarding) m.onboarding->Reset();
  if (switch_sync_onboarding_off && m.settings) {
    // A failure is only logged, so the user is still taken to the login page.
    if (auto toggled = m.settings->ToggleSetting(app::setting::kSyncOnboardingDone, false, "");
        !toggled) {
      components_.logger().Error("failed to switch sync onboarding off", "err", toggled.error());
    }
  }
  // Comes last, so the login and onboarding screens are already reset when the app shows them.
  if (m.app) m.app->NavigateTo("/login", "", true);
}

void ViewModelWiring::RefreshSync() { intake_.report().UpdateSyncViewModelFromState(); }

}  // namespace brendolax::facade
