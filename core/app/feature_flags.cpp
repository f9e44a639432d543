/*
 * Reads and changes the optional-behaviour flags through the repository, without keeping a copy
 * here, so each read asks the repository again. A change passes from the name check to the store,
 * then to the push mark, and last to the linked core's effects.
 */
#include "core/app/feature_flags.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/base/context.h"
#include "core/base/format.h"
#include "core/base/log.h"
#include "core/db/repo/setting_keys.h"
#include "core/utils/number/id_list.h"

namespace brendolax::app {

void to_json(nlohmann::json& json, const FeatureFlagState& state) {
  json = {{"enabled", state.enabled}, {"name", state.name}};
}

void from_json(const nlohmann::json& json, FeatureFlagState& state) {
  json.at("enabled").get_to(state.enabled);
  json.at("name").get_to(state.name);
}

FeatureFlags::FeatureFlags(std::shared_ptr<db::Repo> repo) : repo_(std::move(repo)) {}

std::string FeatureFlags::GetFlags() { return utils::Join(kFeatureFlags, ","); }

std::vector<FeatureFlagState> FeatureFlags::GetAllFlagStates() const {
  std::vector<FeatureFlagState> states;
  states.reserve(kFeatureFlags.size());
  for (std::string_view flag : kFeatureFlags) {
    states.push_back({.enabled = IsFeatureEnabled(flag), .name = std::string(flag)});
  }
  return states;
}

bool FeatureFlags::IsFeatureEnabled(std::string_view name) const {
  return repo_->IsFeatureEnabled(base::Context::Background(), name);
}

base::Result<> FeatureFlags::SetFeatureEnabled(std::string_view name, bool enabled) {
  // Logged before the name is checked, so a refused name shows up in the log too.
  base::DefaultLogger().Info("Set feature flag", "feature", name, "enabled", enabled);
  if (std::find(kFeatureFlags.begin(), kFeatureFlags.end(), name) == kFeatureFlags.end()) {
    return base::Errorf("invalid feature: %s", name);
  }
  const base::Context ctx = base::Context::Background();
  BX_TRY(repo_->SetFeatureEnabled(ctx, name, enabled));
  // Marked before the push starts below, so that the push can find the change.
  BX_TRY(repo_->SetFeatureDirty(ctx, name, true));
  // Loaded once into a local, so that an unlink from another thread cannot turn the pointer null
  // between the check and the calls. Without a link the flag is still stored and marked, but no
  // push starts here.
  if (SettingsEffects* fx = effects_.load()) {
    fx->ApplyLoggingFeatureFlags();
    fx->StartSettingsPush();
  }
  return base::Ok();
}

}  // namespace brendolax::app
