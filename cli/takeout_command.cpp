// takeout: a Google Takeout export into the library, its albums as collections, then a sync with
// the service; nothing is uploaded until a later sync turns the backup on.
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/console_observers.h"
#include "cli/takeout_importer.h"
#include "core/takeout/google_takeout.h"

namespace brendolax::cli {

void RunTakeout(const Invocation& run) {
  // Before anything is opened, so that a usage error leaves the library, its backup mode and its
  // upload states as they were.
  if (run.args.size() != 1) {
    run.console.ErrorLine("Please provide a path to the takeout archive");
    throw CommandExit{1};
  }
  auto app = App::New(run);
  app->RequireLoggedIn();
  facade::BrendolaxCore& core = app->Core();
  app->Core().Settings().SetBackupMode("manual");
  if (auto reset = core.ResetUploadErrors(); !reset) app->Error(reset.error().Message());
  (void)app->Core().RegisterGridObserver(std::make_shared<CliGridObserver>(core, app->Out()));

  app->Out().Line("Starting import from takeout");
  TakeoutLibrary library(core);
  ConsoleTakeoutImporter importer(library, library, app->Out());
  takeout::GoogleTakeout import(base::Context::Background(), base::DefaultLogger(),
                                importer.importer());
  const base::Result<> processed = import.ProcessTakeout(run.args.front());
  if (!processed) app->Out().Line("Error processing takeout: " + processed.error().Message());

  app->Out().Line("Starting sync with brendolax-server ^°^");
  // A run the connection change started is under way already and counts as this one.
  core.StartSync();
  core.WaitForSync();
  app->Out().Line("Finished sync with brendolax-server ^°^");
  for (const std::string& what : importer.failures()) app->Error("not imported in full: " + what);
  if (!processed) {
    app->Error("takeout failed: " + processed.error().Message());
    (void)app->Close();
    throw CommandExit{1};
  }
}

}  // namespace brendolax::cli
