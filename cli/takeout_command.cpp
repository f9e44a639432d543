// takeout: a Google Takeout export into the library, its albums as collections, then a sync with
// the service; nothing is uploaded until a later sync turns the backup on.
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/console_observers.h"
#include "cli/takeout_importer.h"
#include "core/takeout/google_takeout.h"

namespace brendolax::cli {

namespace {

std::string Counted(int64_t n, std::string_view one, std::string_view many) {
  return base::Sprintf("%d %s", n, n == 1 ? one : many);
}

// The archives must be there before anything is opened, so that a wrong path leaves the library,
// its backup mode and its upload states as they were.
void RequireArchives(const Invocation& run, const std::string& path) {
  auto archives = takeout::FindTakeoutArchives(path);
  if (!archives) {
    run.console.ErrorLine(
        base::Errorf("cannot read the takeout %s: %w", path, archives.error()).Message());
    throw CommandExit{kExitFailed};
  }
  if (archives->empty()) {
    run.console.ErrorLine(base::Sprintf(
        "no takeout archive at %s: Takeout names them like takeout-20240102T030405Z.zip", path));
    throw CommandExit{kExitFailed};
  }
}

}  // namespace

void RunTakeout(const Invocation& run) {
  if (run.args.size() != 1) UsageError(run, "Please provide a path to the takeout archive");
  const std::string& path = run.args.front();
  RequireArchives(run, path);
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
  const base::Result<> processed = import.ProcessTakeout(path);
  importer.EndProgress();
  if (!processed) app->Out().Line("Error processing takeout: " + processed.error().Message());
  std::string imported = "Imported " + Counted(importer.imported(), "medium", "media") + " and " +
                         Counted(importer.albums(), "album", "albums");
  if (importer.imported() > 0) imported += ": they wait for brendolax-cli sync to upload them";
  app->Out().Line(imported);

  if (!app->ServiceAnswered()) app->FatalError(app->Unreachable());
  app->Out().Line("Starting sync with brendolax-server ^°^");
  // A run the connection change started is under way already and counts as this one.
  core.StartSync();
  core.WaitForSync();
  app->Out().Line("Finished sync with brendolax-server ^°^");

  int status = kExitDone;
  for (const std::string& what : importer.failures()) app->Error("not imported in full: " + what);
  if (!importer.failures().empty()) {
    app->Error("takeout incomplete: " +
               Counted(static_cast<int64_t>(importer.failures().size()), "entry", "entries") +
               " not imported in full");
    status = kExitIncomplete;
  }
  if (app->ReportSyncFailure()) status = kExitFailed;
  if (!processed) {
    app->Error("takeout failed: " + processed.error().Message());
    status = kExitFailed;
  }
  if (status != kExitDone) app->End(status);
}

}  // namespace brendolax::cli
