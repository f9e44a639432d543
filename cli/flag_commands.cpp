// set-flags, get-flags and get-flag: the feature flags of the local library. Their lines
// go straight to the terminal, whatever quiet says; each refusal is a line on standard error,
// and a run with one ends with kExitFailed once every argument was tried.
#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/commands.h"

namespace brendolax::cli {

namespace {

constexpr std::string_view kNoFlags = "Please provide feature flags";

// The texts a flag value may be written as; anything else is refused.
base::Result<bool> ParseFlagValue(std::string_view text) {
  for (std::string_view on : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == on) return true;
  }
  for (std::string_view off : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == off) return false;
  }
  return base::Errorf("invalid boolean %q", text);
}

// Without a name nothing is opened: the hint alone ends the run.
void RequireNames(const Invocation& run) {
  if (run.args.empty()) UsageError(run, kNoFlags);
}

// "name=true" or "name=false" for each name, in order; names outside the list are off.
void PrintFlags(const Invocation& run, const std::vector<std::string>& names) {
  auto app = App::New(run, ServiceUse::kNotNeeded);
  app->RequireLoggedIn();
  const facade::FeatureFlagsObject& flags = app->Core().FeatureFlags();
  for (const std::string& name : names) {
    app->Out().Line(name + "=" + (flags.IsFeatureEnabled(name) ? "true" : "false"));
  }
}

}  // namespace

void RunSetFlags(const Invocation& run) {
  RequireNames(run);
  auto app = App::New(run, ServiceUse::kNotNeeded);
  app->RequireLoggedIn();
  facade::FeatureFlagsObject& flags = app->Core().FeatureFlags();
  bool refused = false;
  for (const std::string& arg : run.args) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      // A bare name is refused rather than read as a request to switch the flag off.
      app->ErrorF("Invalid feature flag argument %s: want <flag_name>=<flag_value>", arg);
      refused = true;
      continue;
    }
    const std::string name = arg.substr(0, eq);
    auto value = ParseFlagValue(std::string_view(arg).substr(eq + 1));
    if (!value) {
      app->ErrorF("Invalid feature flag value %s", value.error());
      refused = true;
    }
    if (auto set = flags.SetFeatureEnabled(name, value.value_or(false)); !set) {
      app->ErrorF("Failed to set feature flag %s: %s", name, set.error());
      refused = true;
    }
  }
  if (refused) app->End(kExitFailed);
}

void RunGetFlags(const Invocation& run) {
  PrintFlags(run,
             std::vector<std::string>(facade::kFeatureFlags.begin(), facade::kFeatureFlags.end()));
}

void RunGetFlag(const Invocation& run) {
  RequireNames(run);
  PrintFlags(run, run.args);
}

}  // namespace brendolax::cli
