// doctor: a health report for support. Only the client-version line is silenced by the
// flag quiet; the blocks after it are always written.
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/doctor_collectors.h"
#include "core/sharing/update_check.h"
#include "core/utils/process/build_info.h"

namespace brendolax::cli {

namespace {

// Separates three outcomes held in two layers: `!update` is a check that failed, `*update` tells
// whether a newer version was found, and an empty inner value means the client is current. The
// failure is tested first, since the inner value may be read only after a check that succeeded.
void PrintUpdateCheck(const App& app, const utils::BuildInfo& build) {
  const sharing::UpdateCheck check(DoctorDownloadSite());
  auto update = check.CheckForUpdateComponent(app.Context(), build.version, "cli");
  const Console& out = app.Out();
  if (!update) {
    out.Write(base::Sprintf("  ⚠️  Could not check for updates: %v\n", update.error()));
  } else if (*update) {
    out.Write(base::Sprintf("  🆕 New version available: %s\n", (*update)->Version));
    out.Write(base::Sprintf("     Download at: %s\n", (*update)->DownloadURL));
  } else {
    out.Line("  ✅ You are running the latest version");
  }
}

}  // namespace

void RunDoctor(const Invocation& run) {
  auto app = App::New(run, ServiceUse::kNotNeeded);
  const utils::BuildInfo build = utils::CurrentBuildInfo();
  app->InfoF("brendolax client version: Version: %s, Commit: %s, BuildTime: %s, %s: %s",
             build.version, build.commit, build.build_time, ToolchainLabel(),
             build.toolchain_version);
  PrintUpdateCheck(*app, build);
  app->Out().Line("");

  const base::Context& ctx = app->Context();
  const platform::DesktopTools& tools = app->Platform().Tools();
  const Console& out = app->Out();
  // Each text already ends in a line break and Line adds one, which leaves a blank line between
  // the blocks. A block is written before the next collector starts, so waiting for the service,
  // up to 5 s, does not hold back the system and disk figures.
  out.Line(CollectOSInfo(ctx, tools).String());
  out.Line(CollectDiskSpace().String());
  out.Line(CollectConnectivity(ctx, DoctorApiBaseUrl()).String());
  out.Line(CollectProcessingTools(ctx, tools).String());
}

}  // namespace brendolax::cli
