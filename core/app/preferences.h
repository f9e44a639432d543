// The settings object, the feature flags and the settings push of one core, linked to
// it: a change stops or starts the core's runs, reloads the grid on a thread of the
// core's task group, applies the logging flags and pushes in that group; a logout or an
// invalidated session forgets the cached values.
//
// Made once the core is built. It must outlive the core's Close (which joins the
// threads it starts) and never touches the core when it goes.
#pragma once

#include <memory>

#include "core/app/components.h"
#include "core/app/feature_flags.h"
#include "core/app/operation_guard.h"
#include "core/app/runs.h"
#include "core/app/session.h"
#include "core/app/settings.h"
#include "core/app/settings_effects.h"
#include "core/app/settings_push.h"

namespace brendolax::app {

class Preferences final : private SettingsEffects {
 public:
  Preferences(Components& components, Runs& runs, OperationGuard& guard, Session& session);
  ~Preferences() override;
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  Settings& settings() const { return *settings_; }
  FeatureFlags& flags() const { return *flags_; }
  SettingsPush& push() const { return *push_; }

  // False while nobody is logged in; true on Wi-Fi, or on cellular with cellular backup
  // on; false otherwise.
  bool ShouldUpload() override;
  // An account is stored and the device is not offline.
  bool ShouldSyncRemote() const;
  void StartSync() override;
  void StopUploads() override;

 private:
  void StopSync() override;
  void TriggerGridReload() override;
  void OnInternalError(const base::Error& error) override;
  void ApplyLoggingFeatureFlags() override;
  void StartSettingsPush() override;

  Components& components_;
  Runs& runs_;
  OperationGuard& guard_;
  std::shared_ptr<Settings> settings_;
  std::unique_ptr<FeatureFlags> flags_;
  std::unique_ptr<SettingsPush> push_;
};

}  // namespace brendolax::app
