// logout: the session ended and the library cleared, with --delete also the program's files removed
// from the data directory.
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/data_dir_purge.h"

namespace brendolax::cli {

void RunLogout(const Invocation& run) {
  const std::string& dir = run.flags.directory;
  // Decided before the library is opened: opening it creates a database in any folder, after
  // which the folder would pass for a data directory.
  if (run.local.delete_all) {
    switch (InspectDataDirectory(dir)) {
      case DataDirectoryContents::kLibrary:
        break;
      case DataDirectoryContents::kNothing:
        if (!run.flags.quiet) run.console.Line("purging data directory: " + dir);
        return;
      case DataDirectoryContents::kOther:
        run.console.ErrorLine(RefusalToPurge(dir).Message());
        throw CommandExit{1};
    }
  }

  auto app = App::New(run, ServiceUse::kNotNeeded);
  if (app->Core().IsLoggedIn()) {
    if (auto out = app->Core().Logout(); !out) app->FatalError(out.error());
    app->Info("logout successful");
  }
  if (!run.local.delete_all) {
    app->Info("cleared local database");
    if (auto closed = app->Close(); !closed) app->FatalError(closed.error());
    return;
  }

  app->Info("purging data directory: " + app->DataDir());
  if (auto closed = app->Close(); !closed) app->FatalError(closed.error());
  auto purged = PurgeDataDirectory(app->DataDir());
  if (!purged) app->FatalError(purged.error());
  for (const std::string& kept : purged->kept) {
    app->Info("kept " + kept + ": it holds files that brendolax did not make");
  }
}

}  // namespace brendolax::cli
