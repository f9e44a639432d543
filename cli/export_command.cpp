// export: every medium of the library, decrypted, into the target folder, with a progress
// line per download. "finished export" is said only when every medium was written; a failure
// or a medium that could not be downloaded is reported on standard error and ends the run with
// its status.
#include <cstdint>
#include <set>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/console_observers.h"
#include "core/platform/paths.h"

namespace brendolax::cli {

void RunExport(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  const std::string& target = run.local.target;
  if (target.empty()) app->FatalError(base::Error("target directory is required"));
  if (auto made = platform::MakeDirectories(target, 0755); !made) {
    app->FatalError(base::Errorf("could not create or access target directory: %w", made.error()));
  }
  app->RequireService();

  TerminalProgressBar progress(app->Out(), "⬇️ downloading", app->IsQuiet());
  auto exported = app->Core().ExportCtx(app->Context(), target, progress);
  if (!exported) app->FatalError(base::Errorf("export failed: %w", exported.error()));
  // A medium counts once, whichever of its files failed.
  const std::set<int64_t> failed(exported->failed_ids.begin(), exported->failed_ids.end());
  if (!failed.empty()) {
    const bool none = exported->downloaded_ids.empty();
    app->ErrorF("export %s: %d media could not be downloaded, %d were",
                none ? "failed" : "incomplete", static_cast<int64_t>(failed.size()),
                static_cast<int64_t>(exported->downloaded_ids.size()));
    app->End(none ? kExitFailed : kExitIncomplete);
  }
  app->Out().Line("finished export");
}

}  // namespace brendolax::cli
