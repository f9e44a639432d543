// The switchboard of optional behaviour: nine named on/off flags, each the setting
// "feature_" + name holding "true" or "false" (absent is off), listed, read and changed
// by the shells and the command line. Two of them ("face_recognition", "face_sync") are
// also kept by the service and travel with the settings push.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/settings_effects.h"
#include "core/base/error.h"
#include "core/db/repo/repo.h"

namespace brendolax::app {

inline constexpr std::array<std::string_view, 9> kFeatureFlags = {
    "share_links",
    "no_ai",
    "no_crash_log",
    "face_recognition",
    "face_sync",
    "face_debug",
    "disable_parallel_processing",
    "debug_logs",
    "record_logs",
};

struct FeatureFlagState {
  bool enabled = false;
  std::string name;

  friend bool operator==(const FeatureFlagState&, const FeatureFlagState&) = default;
};

// {"enabled": …, "name": …}; reading throws nlohmann::json::exception when either is
// missing.
void to_json(nlohmann::json& json, const FeatureFlagState& state);
void from_json(const nlohmann::json& json, FeatureFlagState& state);

class FeatureFlags {
 public:
  explicit FeatureFlags(std::shared_ptr<db::Repo> repo);

  // The core, once built; it must outlive this object. Null unlinks.
  void SetEffects(SettingsEffects* effects) { effects_.store(effects); }

  // The nine names in list order, joined with "," and no blanks.
  static std::string GetFlags();
  std::vector<FeatureFlagState> GetAllFlagStates() const;
  // Any name: one outside the list is off unless such a setting exists.
  bool IsFeatureEnabled(std::string_view name) const;
  // A listed name only ("invalid feature: %s"): stores the flag, marks it for the next
  // push and, once linked to the core, applies the logging flags and starts a push.
  base::Result<> SetFeatureEnabled(std::string_view name, bool enabled);

 private:
  std::shared_ptr<db::Repo> repo_;
  std::atomic<SettingsEffects*> effects_{nullptr};
};

}  // namespace brendolax::app
