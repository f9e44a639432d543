// The login screen ("login"): the form (e-mail, password, second-factor code), the checks
// before a submit, the progress and errors the core reports back, and a hidden gesture on
// the logo (five taps, none more than 3 s after the previous one) that switches the
// service environment PROD → TEST → LOCAL → PROD.
//
// The password and the code are part of the state because the form shows them. The view
// model writes nothing to any log and puts neither into an error; logs take the state and
// the events in the redacted form of login_log_text.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/clock.h"
#include "core/viewmodels/screens/login_delegate.h"
#include "core/viewmodels/screens/translate.h"
#include "core/viewmodels/view_model.h"
#include "viewmodels.pb.h"

namespace brendolax::screens {

// Taps on the logo further apart than this start a new burst.
inline constexpr base::Duration kLogoTapWindow = base::seconds(3);
inline constexpr int kLogoTapsToSwitch = 5;

class LoginViewModel {
 public:
  using Handler = viewmodels::ViewModel<LoginState>::Handler;

  // `environment` is the stored environment's name ("PROD" when none is stored);
  // `screen_loading` whether a user is logged in as the view model is built.
  LoginViewModel(Translate translate, std::string environment, bool screen_loading,
                 base::Clock& clock = base::SystemClock());

  int64_t SetHandler(Handler handler) { return vm_.SetHandler(std::move(handler)); }
  bool UnsetHandler(int64_t id) { return vm_.UnsetHandler(id); }
  LoginState Render() { return vm_.Render(); }
  void SetDelegate(std::shared_ptr<LoginDelegate> delegate);

  // Every handled input and button pushes one state, but a logo tap that does not
  // complete the gesture; an event without payload and unknown fields or buttons are
  // ignored.
  void HandleEvent(const LoginEvent& event);

  // Setters of the core; each pushes one state. Messages are shown as given, without
  // the bytes that are not UTF-8.
  void SetLoginSuccess();
  void SetLoginError(std::string_view message);
  void SetShow2FA();
  void Set2FAError(std::string_view message);
  void SetInProgressMessage(std::string_view message);
  void SetScreenLoading(bool loading);
  void SetEnvironment(std::string_view name);
  void SetLinks(std::string_view register_link, std::string_view forgot_password_link);
  void SetVersionInfo(std::string_view text);
  // Empties the form; field errors, the environment, links and version stay.
  void SetLoggedOut();

 private:
  using Lock = std::unique_lock<std::mutex>;

  LoginState RenderLocked() const;
  void HandleTextInput(const TextInput& input);
  void HandleButton(const std::string& button);
  void Submit(Lock lock);
  void TapLogo(Lock lock);
  // The form leaves the second-factor step when e-mail or password change.
  void LeaveSecondFactorLocked();

  viewmodels::ViewModel<LoginState> vm_;
  const Translate translate_;
  base::Clock& clock_;
  // Guarded by vm_'s lock.
  std::string email_;
  std::string password_;
  std::string two_factor_code_;
  std::string current_environment_;
  bool password_visible_ = false;
  bool login_loading_ = false;
  bool screen_loading_ = false;
  bool show_2fa_ = false;
  std::string email_error_;
  std::string password_error_;
  std::string two_factor_code_error_;
  std::string error_message_;
  std::string in_progress_message_;
  std::string version_info_;
  std::string register_link_;
  std::string forgot_password_link_;
  int env_tap_count_ = 0;
  base::SteadyTime last_env_tap_{};
  std::shared_ptr<LoginDelegate> delegate_;
};

}  // namespace brendolax::screens
