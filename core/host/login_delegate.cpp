/*
 * Runs each request of the login screen as a task that holds its own copies of the strings, since
 * the caller's references may not outlive the call. A login ends either in ShowLoginFailure or in
 * the refresh, the navigation and the success mark.
 */
#include "core/host/login_delegate.h"

#include "core/app/settings.h"

namespace brendolax::host {

void CoreLoginDelegate::EnvironmentChanged(const std::string& environment) {
  threads_.Go([this, environment](const base::Context&) {
    if (auto set = core_.SetEnvironment(environment); !set) {
      core_.Sources().logger.Error("failed to set environment", "error", set.error());
      return;
    }
    // The links are read after the core has switched, so that they belong to the new environment.
    models_.login->SetEnvironment(environment);
    models_.login->SetLinks(core_.GetRegisterLink(), core_.GetForgotPasswordLink());
  });
}

void CoreLoginDelegate::LoginRequested(const std::string& email, const std::string& password,
                                       const std::string& two_factor_code) {
  threads_.Go([this, email, password, two_factor_code](const base::Context& ctx) {
    RunLogin(ctx, email, password, two_factor_code);
  });
}

void CoreLoginDelegate::RunLogin(const base::Context& ctx, const std::string& email,
                                 const std::string& password, const std::string& code) {
  // Registered, so that the screen's cancel ends this login with the
  // cancellation error.
  base::CancellableContext login = base::WithCancel(ctx);
  const int64_t registered = core_.SetActiveLogin(login);
  base::Result<> done = core_.LoginWithContext(login.ctx, email, password, code);
  core_.ClearActiveLogin(registered);
  // The result is already in done, so this cancel no longer affects it.
  login.cancel();
  if (!done) {
    ShowLoginFailure(done.error(), code);
    return;
  }
  core_.RefreshSettingsViewModel();
  // Anything but the exact text "true" leads to onboarding.
  const bool onboarded =
      core_.Sources().repo.GetSetting(base::Context::Background(),
                                      app::setting::kSyncOnboardingDone) == "true";
  models_.app->NavigateTo(onboarded ? "/maingrid" : "/onboarding", "", true);
  models_.login->SetLoginSuccess();
}

// The same error has two meanings: "login.totp_required" with an empty code opens the code field,
// while with a code such as "123456" it marks that code as invalid. Other error texts serve as
// translation keys.
void CoreLoginDelegate::ShowLoginFailure(const base::Error& error, const std::string& code) {
  const i18n::Translations& translations = core_.Sources().translations;
  const std::string& text = error.Message();
  if (text != "login.totp_required") {
    models_.login->SetLoginError(translations.GetTranslation(text));
  } else if (code.empty()) {
    models_.login->SetShow2FA();
  } else {
    models_.login->Set2FAError(translations.GetTranslation("login.totp_invalid"));
  }
}

}  // namespace brendolax::host
