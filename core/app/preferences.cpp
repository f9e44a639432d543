#include "core/app/preferences.h"

#include "core/app/grid_reload.h"

namespace brendolax::app {

Preferences::Preferences(Core& core)
    : core_(core),
      settings_(std::make_shared<Settings>(core.logger(), core.repo())),
      flags_(std::make_unique<FeatureFlags>(core.repo())),
      push_(std::make_unique<SettingsPush>(
          core.repo(), core.api_client(), core.crash_handler(), core.tasks(), core.logger(),
          SettingsPushHooks{
              .remote_allowed = [this] { return ShouldSyncRemote(); },
              .on_sync_error = [this](const base::Error& e) { core_.OnInternalError(e); }})) {
  settings_->SetEffects(this);
  flags_->SetEffects(this);
  core.SetSettingsObject(settings_);
}

Preferences::~Preferences() {
  // The core may hold the settings longer; they must not call back into this object.
  settings_->SetEffects(nullptr);
}

bool Preferences::ShouldUpload() {
  if (!core_.repo()->IsLoggedIn(base::Context::Background())) {
    core_.logger().Warn("should not upload: not logged in");
    return false;
  }
  const std::string connection = core_.timed_host()->GetConnectionType();
  const bool upload =
      connection == "wifi" || (connection == "cellular" && settings_->IsBackupCellularEnabled());
  core_.logger().Debug("should upload", "upload", upload, "connectionType", connection);
  return upload;
}

bool Preferences::ShouldSyncRemote() const {
  return core_.repo()->IsLoggedIn(base::Context::Background()) &&
         core_.timed_host()->GetConnectionType() != "offline";
}

void Preferences::StartSync() {
  core_.logger().Debug("called StartSync");
  core_.task(Run::kSync).Start(core_.background());
}

void Preferences::StopSync() {
  core_.logger().Debug("called StopSync");
  core_.StopSync();
}

void Preferences::StopUploads() {
  core_.logger().Debug("called StopUploads");
  core_.task(Run::kUpload).Cancel();
}

void Preferences::TriggerGridReload() { app::TriggerGridReload(core_); }

void Preferences::OnInternalError(const base::Error& error) { core_.OnInternalError(error); }

void Preferences::ApplyLoggingFeatureFlags() { core_.ApplyLoggingFeatureFlags(); }

void Preferences::StartSettingsPush() { push_->StartPushIfOnline(); }

}  // namespace brendolax::app
