// export: every medium of the library, decrypted, into the target folder, with a progress
// line per download. A failure of the export itself is reported and the command still ends
// normally; only a missing or unusable target ends it with an error.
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

  TerminalProgressBar progress(app->Out(), "⬇️ downloading", app->IsQuiet());
  if (auto exported = app->Core().ExportCtx(app->Context(), target, progress); !exported) {
    app->Error(exported.error().Message());
  }
  app->Out().Line("finished export");
}

}  // namespace brendolax::cli
