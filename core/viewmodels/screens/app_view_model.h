// The shell-level view model ("app"): where the shell starts, the navigation it is asked
// for, whether the device is kept awake and the share link being received. It is the one
// navigation channel of the system: every other view model and the core navigate by
// calling NavigateTo, with route texts such as "/maingrid" or "/album/<id>".
//
// The shell's events (the route it now shows, its lifecycle, the network, intents from
// outside the app) turn into calls on the AppDelegate. Every operation may be called from
// any thread; the view model calls no other view model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/viewmodels/grid/grid_delegate.h"
#include "core/viewmodels/screens/app_delegate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

class AppViewModel : public viewmodels::AppNavigator {
 public:
  using Handler = viewmodels::ViewModel<AppState>::Handler;

  // "/login", "/onboarding" or "/maingrid", as the core finds the account.
  explicit AppViewModel(std::string initial_route);

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  AppState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<AppDelegate> delegate);

  // Replaces any pending navigation by a new one, numbered one above the last, for the
  // route followed by "/" and `param` when there is one.
  void NavigateTo(std::string_view route, std::string_view param, bool reset_back_stack) override;
  bool HasPendingNavigationOtherThan(std::string_view route) override;
  // Notifies also when nothing changes.
  void SetWakeLockActive(bool active);
  void ClearReceiveShareUrl();

  // An event without payload is ignored.
  void HandleEvent(const AppEvent& event);

 private:
  AppState RenderLocked() const;
  void HandleIntent(const Intent& intent);

  viewmodels::ViewModel<AppState> vm_;
  // Guarded by vm_'s lock.
  const std::string initial_screen_;
  bool wake_lock_active_ = false;
  std::optional<NavigationCommand> pending_navigation_;
  int64_t nav_seq_ = 0;
  std::string receive_share_url_;
  std::string current_route_;  // the route the shell last reported; empty until then
  std::shared_ptr<AppDelegate> delegate_;
};

}  // namespace brendolax::screens
