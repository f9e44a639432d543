/*
 * Builds and closes the facade and carries logout, the development resets, the crash entry points
 * and the pending logins. The work itself is handed to the shared core, much of it under the
 * core's guard. Pending logins are the facade's own state: a map under login_mu_, entered through
 * SetActiveLogin and left through ClearActiveLogin or CancelActiveLogin.
 */
#include "core/facade/brendolax_core.h"

#include "core/account/account_service.h"
#include "core/logging/log_file.h"

namespace brendolax::facade {

base::Result<std::unique_ptr<BrendolaxCore>> NewBrendolaxCore(
    std::shared_ptr<platform::Platform> host, app::CoreOptions options) {
  std::unique_ptr<app::Core> core = BX_TRY(app::NewCore(std::move(host), std::move(options)));
  // The constructor is private and this function a friend, so plain new is used; std::make_unique
  // could not reach it.
  return std::unique_ptr<BrendolaxCore>(new BrendolaxCore(std::move(core)));
}

BrendolaxCore::~BrendolaxCore() { (void)Close(); }

// Several members are references into the core, so the result must not outlive the facade.
ScreenSources BrendolaxCore::Sources() const {
  return ScreenSources{
      .logger = core_->logger(),
      .repo = *core_->repo(),
      .cache = *core_->cache(),
      .translations = core_->translations(),
      .platform = core_->host(),
      .platform_name = core_->platform_name(),
      .background = core_->background(),
  };
}

base::Result<> BrendolaxCore::Close() {
  core_->logger().Debug("closing BrendolaxCore");
  return core_->Guarded([&] { return core_->Close(); });
}

base::Result<> BrendolaxCore::Logout() {
  core_->logger().Debug("called Logout");
  return core_->GuardedTimed("Logout", [&] { return core_->Logout(); });
}

base::Result<> BrendolaxCore::RequireLocalEnvironment(const base::Context& ctx) const {
  if (core_->repo()->GetSetting(ctx, account::kEnvironmentSetting) == "LOCAL") return {};
  return base::Error(std::string(kLocalTestingOnly));
}

base::Result<> BrendolaxCore::ResetAccount(const base::Context& ctx) {
  core_->logger().Debug("called resteAccount");
  return core_->GuardedTimed("ResetAccount", [&]() -> base::Result<> {
    // Checked before the service is asked, so outside LOCAL no reset request is sent. The service
    // goes first: if it fails, the local library is untouched.
    BX_TRY(RequireLocalEnvironment(ctx));
    BX_TRY(core_->api_client()->ResetAccount(ctx));
    return ResetAccountLocally(ctx);
  });
}

base::Result<> BrendolaxCore::ResetAccountLocally(const base::Context& ctx) {
  core_->logger().Debug("called ResetAccountLocally");
  BX_TRY(RequireLocalEnvironment(ctx));
  return core_->repo()->ResetAccount(ctx);
}

bool BrendolaxCore::IsLoggedIn() {
  core_->logger().Debug("called IsLoggedIn");
  return core_->Guarded([&] { return core_->repo()->IsLoggedIn(base::Context::Background()); });
}

base::Result<> BrendolaxCore::ReportCrash(std::string_view message, std::string_view stack_trace) {
  core_->crash_handler().CaptureCrashWithTrace(message, stack_trace);
  return {};
}

void BrendolaxCore::RecordCrash(std::string_view message) {
  core_->logger().Log(kLevelCrash, message);
  (void)logging::CloseLoggerLogFile(core_->logger());
}

int64_t BrendolaxCore::SetActiveLogin(base::CancellableContext login) {
  std::lock_guard lock(login_mu_);
  // Ids start at 1 and are not reused, so a late ClearActiveLogin can't remove a newer login.
  const int64_t id = ++last_login_id_;
  logins_.emplace(id, std::move(login));
  return id;
}

void BrendolaxCore::ClearActiveLogin(int64_t id) {
  std::lock_guard lock(login_mu_);
  logins_.erase(id);
}

void BrendolaxCore::CancelActiveLogin() {
  std::map<int64_t, base::CancellableContext> taken;
  {
    std::lock_guard lock(login_mu_);
    taken.swap(logins_);
  }
  // Cancelled after the lock is released: a cancellation leading back to ClearActiveLogin on this
  // thread would otherwise lock login_mu_ twice. Clearing an id already taken here erases nothing.
  for (auto& [id, login] : taken) login.cancel();
}

}  // namespace brendolax::facade
