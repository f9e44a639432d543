// The facade's account, settings and diagnostic operations: each forwards to its area,
// which logs, guards and times as the operation requires.
#include "core/app/qr_code.h"
#include "core/facade/brendolax_core.h"
#include "core/utils/process/media_module.h"

namespace brendolax::facade {

// BX_MEDIA wraps the name of the function and not the call, so the logger and the text are
// arguments to whatever the macro yields. The core's logger is passed along because the function
// has no core of its own.
base::Result<std::vector<uint8_t>> BrendolaxCore::GenerateQrCode(std::string_view text) {
  return BX_MEDIA(app::GenerateQrCode)(core_->logger(), text);
}

// The login check reports and does not refuse: with nobody logged in an error is logged, and the
// caller still gets the settings object. The operations test relies on this, setting the backup
// mode to "all" while logged out and reading "all" back. The return type is a reference, so there
// is no empty value to answer with.
SettingsObject& BrendolaxCore::Settings() {
  core_->Guarded([&] {
    // The result is declared in the if statement so that its error can still be read in the branch
    // that logs it.
    if (auto logged_in = core_->RequireLoggedIn(); !logged_in) {
      core_->logger().Error("must not call Settings() when not logged in", "err",
                            logged_in.error());
    }
  });
  // The reference is to the area's own object, not to a copy: two calls give the same address, and
  // a change made through one is seen through the other.
  return areas_->preferences().settings();
}

// There is no login check here, unlike Settings().
FeatureFlagsObject& BrendolaxCore::FeatureFlags() { return areas_->preferences().flags(); }

// Method and type share a name. Inside the class the plain name means the method, so the type is
// written with its namespace, here and in the four methods that follow.
facade::ServerInfo BrendolaxCore::ServerInfo(const base::Context& ctx) {
  return areas_->account().GetServerInfo(ctx);
}
std::optional<facade::AccountInfo> BrendolaxCore::AccountInfo() {
  return areas_->account().GetAccountInfo();
}
std::optional<facade::StorageInfo> BrendolaxCore::StorageInfo() {
  return areas_->account().GetStorageInfo();
}
std::optional<facade::MediaInfo> BrendolaxCore::MediaInfo() {
  return areas_->account().GetMediaInfo();
}
// This is called on the class AccountArea itself and needs no area object, unlike its neighbours.
facade::VersionInfo BrendolaxCore::VersionInfo() { return AccountArea::GetVersionInfo(); }
base::Result<> BrendolaxCore::SetLanguage(std::string_view locale) {
  return areas_->account().SetLanguage(locale);
}
std::string BrendolaxCore::GetLanguage() { return areas_->account().GetLanguage(); }
// The spelling of the stored environment matters: the facade tests show that a core refuses to
// start on "prod" with "unknown environment", and that the development resets accept "LOCAL" but
// not "local".
base::Result<> BrendolaxCore::SetEnvironment(std::string_view name) {
  return areas_->account().SetEnvironment(name);
}
std::string BrendolaxCore::GetEnvironment() { return areas_->account().GetEnvironment(); }
// The override can be refused, as the operations test expects on a fresh library whose environment
// is "PROD", so the result has to be checked.
base::Result<> BrendolaxCore::OverrideApiEndpoint(std::string_view address) {
  return areas_->account().OverrideApiEndpoint(address);
}
std::string BrendolaxCore::GetRegisterLink() { return areas_->account().GetRegisterLink(); }
std::string BrendolaxCore::GetForgotPasswordLink() {
  return areas_->account().GetForgotPasswordLink();
}
base::Result<> BrendolaxCore::SetSetting(std::string_view key, std::string_view value) {
  return areas_->account().SetSetting(key, value);
}
// Reading returns a plain string, so a failure has no form of its own here, while SetSetting
// reports one through its Result.
std::string BrendolaxCore::GetSetting(std::string_view key) {
  return areas_->account().GetSetting(key);
}
std::string BrendolaxCore::GetUserId() { return areas_->account().GetUserId(); }

base::Result<> BrendolaxCore::Login(const std::string& email, const std::string& password) {
  return areas_->login().Login(email, password);
}
base::Result<> BrendolaxCore::LoginTOTP(const std::string& email, const std::string& password,
                                        const std::string& code) {
  return areas_->login().LoginTOTP(email, password, code);
}
base::Result<> BrendolaxCore::LoginWithContext(const base::Context& ctx, const std::string& email,
                                               const std::string& password,
                                               const std::string& code) {
  return areas_->login().LoginWithContext(ctx, email, password, code);
}
// The outcome goes to the callback, as the method itself returns nothing. The shared pointer is
// moved on, which hands this call's share of the ownership to the login area.
void BrendolaxCore::LoginAsync(const base::Context& ctx, const std::string& email,
                               const std::string& password,
                               std::shared_ptr<LoginCallback> callback) {
  areas_->login().LoginAsync(ctx, email, password, std::move(callback));
}
void BrendolaxCore::LoginWithTOTPAsync(const base::Context& ctx, const std::string& email,
                                       const std::string& password, const std::string& code,
                                       std::shared_ptr<LoginCallback> callback) {
  areas_->login().LoginWithTOTPAsync(ctx, email, password, code, std::move(callback));
}

base::Result<> BrendolaxCore::RegisterDesktopSyncObserver(
    std::shared_ptr<DesktopSyncObserver> observer) {
  return areas_->diagnostics().RegisterDesktopSyncObserver(std::move(observer));
}
base::Result<> BrendolaxCore::UnregisterDesktopSyncObserver(const DesktopSyncObserver& observer) {
  return areas_->diagnostics().UnregisterDesktopSyncObserver(observer);
}
base::Result<> BrendolaxCore::RegisterGridObserver(std::shared_ptr<GridObserver> observer) {
  return areas_->diagnostics().RegisterGridObserver(std::move(observer));
}
base::Result<> BrendolaxCore::UnregisterGridObserver(const GridObserver& observer) {
  return areas_->diagnostics().UnregisterGridObserver(observer);
}
base::Result<LogList> BrendolaxCore::GetLogs(base::Level min_level) {
  return areas_->diagnostics().GetLogs(min_level);
}
base::Result<> BrendolaxCore::ClearLogs() { return areas_->diagnostics().ClearLogs(); }
void BrendolaxCore::InsertLog(base::Level level, std::string_view message) {
  areas_->diagnostics().InsertLog(level, message);
}
KeyValueList BrendolaxCore::CoreState() { return areas_->diagnostics().CoreState(); }
std::vector<KeyValue> BrendolaxCore::CoreStateListe() {
  return areas_->diagnostics().CoreStateListe();
}

// This overload takes no models and leaves the choice to the view model area; the one in the
// screens file refreshes the two models that its caller passes.
void BrendolaxCore::RefreshSettingsViewModel() { areas_->view_models().RefreshSettings(); }
void BrendolaxCore::AttachViewModels(const ViewModelSet& models) {
  areas_->view_models().Attach(models);
}
void BrendolaxCore::DetachViewModels() { areas_->view_models().Detach(); }

// The three dumps go directly to the repository and bypass the areas. They take no context from
// the caller and use the background one, so a caller cannot cancel them.
void BrendolaxCore::DumpDatabase(std::string_view title) {
  core_->repo()->DumpAll(title, base::Context::Background());
}
void BrendolaxCore::DumpCollections(std::string_view title) {
  core_->repo()->DumpCollection(title, base::Context::Background());
}
void BrendolaxCore::DumpCollectionMedia(std::string_view title) {
  core_->repo()->DumpCollectionMedia(title, base::Context::Background());
}
// The check runs on a temporary UpdateCheck and touches neither the core nor the areas. A failed
// check is the outer error, while an empty optional is a successful result without update details.
// The version comes before the component, and both are string views, so a swap compiles.
base::Result<std::optional<sharing::UpdateInfo>> BrendolaxCore::CheckForUpdateComponent(
    const base::Context& ctx, std::string_view current_version, std::string_view component) {
  return sharing::UpdateCheck().CheckForUpdateComponent(ctx, current_version, component);
}

}  // namespace brendolax::facade
