// What the core asks of the parts built above it when a session ends: the
// screens that go back to the login, the settings object whose cached values
// are forgotten, and the one observer told after an invalidated session was
// logged out.
#pragma once

namespace brendolax::app {

// The host's view models, as a logout or an invalidated session touches them.
class SessionScreens {
 public:
  virtual ~SessionScreens() = default;
  // The login screen logged out, the onboarding reset, the app on "/login" with
  // its back stack reset; `switch_sync_onboarding_off` (a logout by the user)
  // also switches the setting "syncOnboardingDone" off through the settings
  // screen.
  virtual void ShowLoggedOut(bool switch_sync_onboarding_off) = 0;
  // The sync screen reads the sync state again.
  virtual void RefreshSync() = 0;
};

// The settings object, as a logout touches it.
class SettingsObject {
 public:
  virtual ~SettingsObject() = default;
  // Forgets the cached values; the next read goes to the repository.
  virtual void Reset() = 0;
};

class SessionInvalidatedObserver {
 public:
  virtual ~SessionInvalidatedObserver() = default;
  virtual void SessionInvalidated() = 0;
};

}  // namespace brendolax::app
