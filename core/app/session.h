// The session's life as the areas and the host see it: the seams they fill
// (the screens and the settings object a session's end touches, the observer
// told of an invalidated session), the note of a key the service rejected and
// the step that ends such a session, and the user's logout.
#pragma once

#include <memory>

#include "core/app/session_seams.h"
#include "core/base/error.h"

namespace brendolax::app {

class Session {
 public:
  // The screens a logout or an invalidated session puts back to the login (the
  // host's view models); none until set.
  virtual void SetSessionScreens(std::shared_ptr<SessionScreens> screens) = 0;
  // The settings object whose cached values a logout forgets; none until set.
  virtual void SetSettingsObject(std::shared_ptr<SettingsObject> settings) = 0;
  // At most one; a later registration replaces the earlier one. May be null.
  virtual void RegisterSessionInvalidatedObserver(
      std::shared_ptr<SessionInvalidatedObserver> observer) = 0;

  // The service rejected the stored key: noted here, handled when a guarded
  // operation ends. Called on the request's thread.
  virtual void SessionInvalidated() = 0;
  virtual bool session_invalidated() const = 0;
  // A login succeeded: an earlier 401 no longer ends the new session.
  virtual void ClearSessionInvalidated() = 0;
  // The invalidation step: when the flag is set, logs out once, puts the
  // screens back on the login, replaces the cache worker, cancels every run and
  // waits for it (none starts until the library is cleared), resets the
  // settings object and tells the observer. Never fails.
  virtual void HandleSessionInvalidation() = 0;

  // The user's logout: the screens back on the login; while an account is
  // stored, a fresh cache worker, the sync stopped, every run cancelled and
  // awaited (none starts until the library is cleared), the crash context
  // emptied, the account logged out and the settings object reset. Returns the
  // account logout's error.
  virtual base::Result<> Logout() = 0;

 protected:
  ~Session() = default;
};

}  // namespace brendolax::app
