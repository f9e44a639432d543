// sync: new files of the watched folders into the library, then the service's sync and the uploads,
// each awaited, with a line per upload state.
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/console_observers.h"
#include "cli/upload_tally.h"

namespace brendolax::cli {

namespace {

constexpr std::string_view kCursorSetting = "localMediaCursor";

// The start of the last scan without errors; the zero time when there is none.
base::Time ReadCursor(App& app) {
  const std::string text = app.Core().GetSetting(kCursorSetting);
  if (text.empty()) return base::Time{};
  auto parsed = base::Time::ParseRFC3339(text);
  if (!parsed) {
    app.Error(parsed.error().Message());
    return base::Time{};
  }
  return *parsed;
}

std::string CursorText(const base::Time& t) { return t.UTC().FormatRFC3339(); }

}  // namespace

void RunSync(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  app->Core().Settings().SetBackupMode("all");
  app->Out().Line("Starting sync with brendolax-server ^°^");
  if (auto reset = app->Core().ResetUploadErrors(); !reset) {
    app->Error(reset.error().Message());
  }
  (void)app->Core().RegisterGridObserver(
      std::make_shared<CliGridObserver>(app->Core(), app->Out()));
  const auto tally = std::make_shared<UploadTally>();
  (void)app->Core().RegisterDesktopSyncObserver(tally);

  const base::Time cursor = ReadCursor(*app);
  app->Info("Last successful scan: " + CursorText(cursor));
  const base::Time started = base::Time::Now().UTC();

  facade::BrendolaxCore& core = app->Core();
  auto scanned = app->Platform().ScanForNewItems(
      app->Context(), cursor,
      [&core](const base::Context& ctx, const platform::LocalMediaItem& item) -> base::Result<> {
        base::CancellableContext one = base::WithCancel(ctx);
        auto added = core.AddLocalMediaItem(one.ctx, item.LocalReference, item.DateAdded, item.Type,
                                            item.Collection);
        one.cancel();
        return added;
      });
  if (!scanned) {
    app->Error(scanned.error().Message());
    app->Out().Line("Skipping update of localMediaCursor due to errors during scan/import");
  } else {
    for (const std::string& folder : scanned->skipped_cache_folders) {
      app->Info("Skipped folder named like a cache: " + folder);
    }
    if (auto stored = app->Core().SetSetting(kCursorSetting, CursorText(started)); !stored) {
      app->Error(stored.error().Message());
    }
  }

  // What the scan found stays queued for the next run.
  app->RequireService();
  // A run the connection change started is under way already and counts as this one.
  core.StartSync();
  core.WaitForSync();
  // A pass the connection change started before the scan ended does not hold what the scan
  // added: it ends first, and this run's own pass takes everything queued now.
  core.WaitForUploads();
  core.StartUploads();
  core.WaitForUploads();
  app->Out().Line("Finished sync with brendolax-server ^°^");
  int status = ReportUploadFailures(*app, *tally, "sync");
  if (app->ReportSyncFailure()) status = kExitFailed;
  if (!scanned) status = kExitFailed;
  if (status != kExitDone) app->End(status);
}

}  // namespace brendolax::cli
