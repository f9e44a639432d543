/*
 * Keeps the shell's state under vm_'s lock and renders it into AppState messages. A change takes
 * the lock, edits the fields and passes the lock on to NotifyChange. Delegate calls use the
 * pointer read under the lock and run after its release, except OpenShare, which runs while the
 * lock is held.
 */
#include "core/viewmodels/screens/app_view_model.h"

#include <utility>

#include "core/viewmodels/screens/widget_media_intent.h"

namespace brendolax::screens {

// The lambda reads fields that are initialised after vm_, so it must not run before construction
// ends.
AppViewModel::AppViewModel(std::string initial_route)
    : vm_([this] { return RenderLocked(); }), initial_screen_(std::move(initial_route)) {}

void AppViewModel::SetDelegate(std::shared_ptr<AppDelegate> delegate) {
  auto lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

AppState AppViewModel::RenderLocked() const {
  AppState state;
  state.set_initialroute(initial_screen_);
  state.set_wakelockactive(wake_lock_active_);
  if (pending_navigation_) *state.mutable_pendingnavigation() = *pending_navigation_;
  state.set_receiveshareurl(receive_share_url_);
  return state;
}

void AppViewModel::NavigateTo(std::string_view route, std::string_view param,
                              bool reset_back_stack) {
  auto lock = vm_.Lock();
  NavigationCommand command;
  command.set_route(param.empty() ? std::string(route)
                                  : std::string(route) + "/" + std::string(param));
  command.set_reset_back_stack(reset_back_stack);
  // Counting under the lock keeps the numbers distinct, so asking for the same route twice still
  // yields two different commands.
  command.set_seq(++nav_seq_);
  pending_navigation_ = std::move(command);
  vm_.NotifyChange(std::move(lock));
}

bool AppViewModel::HasPendingNavigationOtherThan(std::string_view route) {
  auto lock = vm_.Lock();
  return pending_navigation_ && pending_navigation_->route() != route;
}

void AppViewModel::SetWakeLockActive(bool active) {
  auto lock = vm_.Lock();
  wake_lock_active_ = active;
  vm_.NotifyChange(std::move(lock));
}

void AppViewModel::ClearReceiveShareUrl() {
  auto lock = vm_.Lock();
  receive_share_url_.clear();
  vm_.NotifyChange(std::move(lock));
}

void AppViewModel::HandleEvent(const AppEvent& event) {
  switch (event.payload_case()) {
    case AppEvent::kNavigationRoute: {
      auto lock = vm_.Lock();
      current_route_ = event.navigationroute();
      // The whole text must match: a report of "/maingrid" leaves a pending
      // "/maingrid/on_this_day" in place.
      if (pending_navigation_ && pending_navigation_->route() == current_route_) {
        pending_navigation_.reset();
      }
      vm_.NotifyChange(std::move(lock));
      return;
    }
    case AppEvent::kAppLifecycle:
    case AppEvent::kNetworkChanged: {
      std::shared_ptr<AppDelegate> delegate;
      {
        // The copy keeps the delegate alive even if SetDelegate replaces it during the call below.
        auto lock = vm_.Lock();
        delegate = delegate_;
      }
      if (!delegate) return;
      if (event.has_networkchanged()) return delegate->NetworkChanged(event.networkchanged());
      if (event.applifecycle() == APP_SUSPENDED) delegate->AppSuspended();
      if (event.applifecycle() == APP_RESUMED) delegate->AppResumed();
      return;
    }
    case AppEvent::kOnIntent:
      return HandleIntent(event.onintent());
    case AppEvent::PAYLOAD_NOT_SET:
      return;
  }
}

void AppViewModel::HandleIntent(const Intent& intent) {
  const std::string& name = intent.name();
  // Handled ahead of the route check, so it works on the login screen too, and ahead of the lock,
  // which ClearReceiveShareUrl takes itself.
  if (name == "clear_receive_share") return ClearReceiveShareUrl();

  auto lock = vm_.Lock();
  // Until the shell has shown the main screens, outside intents wait.
  const std::string& route = current_route_.empty() ? initial_screen_ : current_route_;
  if (route == "/login" || route == "/onboarding") return;

  if (name == "open_receive_share") {
    receive_share_url_ = intent.param();
    if (delegate_) delegate_->OpenShare(intent.param());
    vm_.NotifyChange(std::move(lock));
  } else if (name == "open_widget_media") {
    const std::shared_ptr<AppDelegate> delegate = delegate_;
    // Released before the delegate is called, so that it may call back into this view model.
    lock.unlock();
    const WidgetMediaTarget target = ParseWidgetMediaIntent(intent.param());
    // A param that holds no number parses to id 0 and so opens nothing.
    if (delegate && target.media_id > 0) delegate->OpenWidgetMedia(target.query, target.media_id);
  } else if (name == "navigate_on_this_day") {
    // NavigateTo takes the same lock, so it must be free by now.
    lock.unlock();
    NavigateTo("/maingrid", "on_this_day", true);
  }
}

}  // namespace brendolax::screens
