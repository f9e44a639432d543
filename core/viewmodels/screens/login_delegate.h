// The login view model's way into the core, installed by the core with SetDelegate. The
// view model calls it after releasing its lock, on the thread that handled the event, and
// relies on no result: outcomes come back through the view model's setters.
#pragma once

#include <string>

namespace brendolax::screens {

class LoginDelegate {
 public:
  virtual ~LoginDelegate() = default;
  // The user cancelled; loading has already been cleared on the screen.
  virtual void CancelLoginRequested() = 0;
  // The logo gesture picked the next environment; the screen already shows it.
  virtual void EnvironmentChanged(const std::string& environment) = 0;
  // A submit passed the checks; the screen already shows loading. The code is empty when
  // none was typed.
  virtual void LoginRequested(const std::string& email, const std::string& password,
                              const std::string& two_factor_code) = 0;
};

}  // namespace brendolax::screens
