/*
 * Ties the settings and feature flags to the core they belong to. Both report their changes back
 * through the effects interface, and the methods here turn those callbacks into work on the core's
 * runs, hub, components and push.
 */
#include "core/app/preferences.h"

#include "core/app/grid_reload.h"

namespace brendolax::app {

Preferences::Preferences(Components& components, Runs& runs, OperationGuard& guard,
                         Session& session)
    : components_(components),
      runs_(runs),
      guard_(guard),
      settings_(std::make_shared<Settings>(components.logger(), components.repo())),
      flags_(std::make_unique<FeatureFlags>(components.repo())),
      push_(std::make_unique<SettingsPush>(
          components.repo(), components.api_client(), components.crash_handler(), runs.threads(),
          components.logger(),
          SettingsPushHooks{
              .remote_allowed = [this] { return ShouldSyncRemote(); },
              .on_sync_error = [this](const base::Error& e) { guard_.OnInternalError(e); }})) {
  // The effects are linked in the body, once all three members exist: a change may call
  // StartSettingsPush, which uses push_.
  settings_->SetEffects(this);
  flags_->SetEffects(this);
  session.SetSettingsObject(settings_);
}

Preferences::~Preferences() {
  // The core may hold the settings longer; they must not call back into this object.
  settings_->SetEffects(nullptr);
}

bool Preferences::ShouldUpload() {
  if (!components_.repo()->IsLoggedIn(base::Context::Background())) {
    components_.logger().Warn("should not upload: not logged in");
    return false;
  }
  const std::string connection = components_.timed_host()->GetConnectionType();
  // The cellular setting is read just for "cellular"; a connection text other than these two,
  // unknown ones included, gives false.
  const bool upload =
      connection == "wifi" || (connection == "cellular" && settings_->IsBackupCellularEnabled());
  components_.logger().Debug("should upload", "upload", upload, "connectionType", connection);
  return upload;
}

// Looser than ShouldUpload: whatever is not "offline" will do, so settings are still pushed over
// cellular when cellular backup is off.
bool Preferences::ShouldSyncRemote() const {
  return components_.repo()->IsLoggedIn(base::Context::Background()) &&
         components_.timed_host()->GetConnectionType() != "offline";
}

void Preferences::StartSync() {
  components_.logger().Debug("called StartSync");
  runs_.guard(Run::kSync).Start(runs_.background());
}

void Preferences::StopSync() {
  components_.logger().Debug("called StopSync");
  runs_.StopSync();
}

void Preferences::StopUploads() {
  components_.logger().Debug("called StopUploads");
  runs_.guard(Run::kUpload).Cancel();
}

// The qualifier is needed: inside the class the bare name finds this member, not the free
// function.
void Preferences::TriggerGridReload() { app::TriggerGridReload(runs_, components_.hub()); }

void Preferences::OnInternalError(const base::Error& error) { guard_.OnInternalError(error); }

void Preferences::ApplyLoggingFeatureFlags() { components_.ApplyLoggingFeatureFlags(); }

void Preferences::StartSettingsPush() { push_->StartPushIfOnline(); }

}  // namespace brendolax::app
