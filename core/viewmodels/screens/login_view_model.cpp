/*
 * Keeps the login form's fields under the view model's lock and renders the whole state from them
 * after each change. Events from the screen and setters from the core mostly go through Mutate.
 * Submit, cancel and the logo gesture do its steps by hand, because they must also call the
 * delegate: they copy what the call needs under the lock, push the state, and call once the lock
 * is released. A login thus ends only when a setter or a cancel clears the loading flag.
 */
#include "core/viewmodels/screens/login_view_model.h"

#include <utility>

#include "core/base/unicode.h"
#include "core/viewmodels/screens/mutate.h"

namespace brendolax::screens {
namespace {

::AppEnvironment EnvironmentValue(const std::string& name) {
  if (name == "TEST") return ENVIRONMENT_TEST;
  if (name == "LOCAL") return ENVIRONMENT_LOCAL;
  // Unknown and empty names count as production.
  return ENVIRONMENT_PROD;
}

std::string NextEnvironment(const std::string& name) {
  if (name == "PROD") return "TEST";
  if (name == "TEST") return "LOCAL";
  // Reached from LOCAL and from unknown names: "STAGING" shows as production, and the first
  // completed gesture turns it into "PROD".
  return "PROD";
}

}  // namespace

LoginViewModel::LoginViewModel(Translate translate, std::string environment, bool screen_loading,
                               base::Clock& clock)
    : vm_([this] { return RenderLocked(); }),
      translate_(std::move(translate)),
      clock_(clock),
      current_environment_(std::move(environment)),
      screen_loading_(screen_loading) {}

void LoginViewModel::SetDelegate(std::shared_ptr<LoginDelegate> delegate) {
  auto lock = vm_.Lock();
  delegate_ = std::move(delegate);
}

// Takes no lock itself; it reads guarded fields, so the caller must hold vm_'s lock.
LoginState LoginViewModel::RenderLocked() const {
  LoginState s;
  s.set_email(email_);
  s.set_password(password_);
  s.set_twofactorcode(two_factor_code_);
  s.set_currentenvironment(EnvironmentValue(current_environment_));
  s.set_ispasswordvisible(password_visible_);
  s.set_isloginloading(login_loading_);
  s.set_isscreenloading(screen_loading_);
  s.set_show2fa(show_2fa_);
  s.set_emailerror(email_error_);
  s.set_passworderror(password_error_);
  s.set_twofactorcodeerror(two_factor_code_error_);
  // Derived on each render, so no setter has to keep it up to date. The second-factor code is not
  // required.
  s.set_loginbuttonenabled(!email_.empty() && !password_.empty() && !login_loading_);
  s.set_errormessage(error_message_);
  s.set_inprogressmessage(in_progress_message_);
  s.set_versioninfo(version_info_);
  s.set_forgotpasswordlink(forgot_password_link_);
  s.set_registerlink(register_link_);
  return s;
}

void LoginViewModel::HandleEvent(const LoginEvent& event) {
  if (event.has_textinput()) return HandleTextInput(event.textinput());
  if (event.has_buttonpressed()) return HandleButton(event.buttonpressed().button());
}

void LoginViewModel::LeaveSecondFactorLocked() {
  show_2fa_ = false;
  two_factor_code_.clear();
  two_factor_code_error_.clear();
}

void LoginViewModel::HandleTextInput(const TextInput& input) {
  const std::string& field = input.field();
  // Checked before Mutate, which would push a state even if nothing changed.
  if (field != "email" && field != "password" && field != "2fa_code") return;
  Mutate(vm_, [&] {
    if (field == "email") {
      // Compared before the assignment: the same text sent again must not throw the user out of
      // the second-factor step.
      if (input.value() != email_) LeaveSecondFactorLocked();
      email_ = input.value();
      email_error_.clear();
    } else if (field == "password") {
      if (input.value() != password_) LeaveSecondFactorLocked();
      password_ = input.value();
      password_error_.clear();
    } else {
      two_factor_code_ = input.value();
      two_factor_code_error_.clear();
    }
  });
}

void LoginViewModel::HandleButton(const std::string& button) {
  if (button == "login") return Submit(vm_.Lock());
  if (button == "logo") return TapLogo(vm_.Lock());
  if (button == "toggle_password_visibility") {
    return Mutate(vm_, [&] { password_visible_ = !password_visible_; });
  }
  if (button == "cancel_login") {
    auto lock = vm_.Lock();
    login_loading_ = false;
    in_progress_message_.clear();
    // The copy keeps the delegate alive for the call below, even if SetDelegate replaces it once
    // the lock is released.
    const std::shared_ptr<LoginDelegate> delegate = delegate_;
    vm_.NotifyChange(std::move(lock));
    if (delegate) delegate->CancelLoginRequested();
  }
}

void LoginViewModel::Submit(Lock lock) {
  if (email_.empty()) email_error_ = translate_("login.email_required");
  if (password_.empty()) password_error_ = translate_("login.password_required");
  // Returns only after both checks, so one press shows both errors.
  if (email_.empty() || password_.empty()) return vm_.NotifyChange(std::move(lock));

  login_loading_ = true;
  password_visible_ = false;
  error_message_.clear();
  // Copied under the lock, because another event may change the fields as soon as it is released.
  const std::string email = email_;
  const std::string password = password_;
  const std::string code = two_factor_code_;
  const std::shared_ptr<LoginDelegate> delegate = delegate_;
  vm_.NotifyChange(std::move(lock));
  if (delegate) delegate->LoginRequested(email, password, code);
}

void LoginViewModel::TapLogo(Lock lock) {
  // The monotonic reading, so that setting the wall clock neither breaks nor completes a
  // burst.
  const base::SteadyTime now = clock_.SteadyNow();
  // Only the gap to the previous tap counts, not the length of the burst: taps at 0, 2, 4, 6 and 8
  // s complete it. A gap of exactly 3 s still belongs to the burst.
  if (env_tap_count_ > 0 && now - last_env_tap_ > kLogoTapWindow) env_tap_count_ = 0;
  ++env_tap_count_;
  last_env_tap_ = now;
  // The lock is released by its destructor here, without a push.
  if (env_tap_count_ < kLogoTapsToSwitch) return;

  env_tap_count_ = 0;
  current_environment_ = NextEnvironment(current_environment_);
  const std::string next = current_environment_;
  const std::shared_ptr<LoginDelegate> delegate = delegate_;
  vm_.NotifyChange(std::move(lock));
  if (delegate) delegate->EnvironmentChanged(next);
}

void LoginViewModel::SetLoginSuccess() {
  Mutate(vm_, [&] {
    login_loading_ = false;
    in_progress_message_.clear();
  });
}

void LoginViewModel::SetLoginError(std::string_view message) {
  Mutate(vm_, [&] {
    error_message_ = base::ValidUtf8(message);
    login_loading_ = false;
    in_progress_message_.clear();
  });
}

// Clearing the loading flag enables the login button again, so that the user can submit a second
// time with the code.
void LoginViewModel::SetShow2FA() {
  Mutate(vm_, [&] {
    show_2fa_ = true;
    login_loading_ = false;
    in_progress_message_.clear();
    error_message_.clear();
  });
}

void LoginViewModel::Set2FAError(std::string_view message) {
  Mutate(vm_, [&] {
    two_factor_code_error_ = base::ValidUtf8(message);
    login_loading_ = false;
    in_progress_message_.clear();
  });
}

void LoginViewModel::SetInProgressMessage(std::string_view message) {
  Mutate(vm_, [&] { in_progress_message_ = base::ValidUtf8(message); });
}

void LoginViewModel::SetScreenLoading(bool loading) {
  Mutate(vm_, [&] { screen_loading_ = loading; });
}

// The name is stored as given, without UTF-8 cleaning, since the state carries only the enum value
// derived from it.
void LoginViewModel::SetEnvironment(std::string_view name) {
  Mutate(vm_, [&] { current_environment_ = name; });
}

void LoginViewModel::SetLinks(std::string_view register_link,
                              std::string_view forgot_password_link) {
  Mutate(vm_, [&] {
    register_link_ = base::ValidUtf8(register_link);
    forgot_password_link_ = base::ValidUtf8(forgot_password_link);
  });
}

void LoginViewModel::SetVersionInfo(std::string_view text) {
  Mutate(vm_, [&] { version_info_ = base::ValidUtf8(text); });
}

void LoginViewModel::SetLoggedOut() {
  Mutate(vm_, [&] {
    login_loading_ = false;
    screen_loading_ = false;
    show_2fa_ = false;
    in_progress_message_.clear();
    error_message_.clear();
    email_.clear();
    password_.clear();
    two_factor_code_.clear();
  });
}

}  // namespace brendolax::screens
