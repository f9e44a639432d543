// fetch-thumbnails, tasks, trash-all and trash-empty: one long facade operation each, whose
// failure is reported and ends the run with kExitFailed.
#include <string>

#include "cli/app.h"
#include "cli/commands.h"
#include "core/base/scope_exit.h"

namespace brendolax::cli {

namespace {

// Either the count in `format` or the failure.
void ReportTrashCount(App& app, const base::Result<int64_t>& counted, LiteralFormat format) {
  if (!counted) app.FatalError(counted.error());
  app.Info(base::Sprintf(format.text, *counted));
}

}  // namespace

void RunFetchThumbnails(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  if (run.args.empty()) app->FatalError(base::Error("Please provide a representation"));
  app->RequireService();
  base::CancellableContext ctx = base::WithCancel(app->Context());
  facade::NilTaskObserver observer;
  if (auto cached = app->Core().CacheAllReps(ctx.ctx, run.args.front(), observer); !cached) {
    app->FatalError(cached.error());
  }
}

void RunTasks(const Invocation& run) {
  // A maintenance run starts no background sync or upload. Listing the tasks asks the service
  // nothing; a run asks it first, for the report alone.
  auto app = App::New(run, run.local.task.empty() ? ServiceUse::kNotNeeded : ServiceUse::kReported);
  // Declared after the application object, so that it is cancelled before the facade closes.
  base::CancellableContext ctx = base::WithCancel(app->Context());
  const base::ScopeExit cancel_at_end([&ctx] { ctx.cancel(); });

  if (!run.local.task.empty()) {
    facade::NilTaskObserver observer;
    if (auto ran = app->Core().RunTaskCtx(ctx.ctx, run.local.task, observer); !ran) {
      ctx.cancel();
      app->FatalError(ran.error());
    }
    return;
  }
  const std::string names = app->Core().TaskNames();
  for (size_t start = 0; start <= names.size();) {
    size_t comma = names.find(',', start);
    if (comma == std::string::npos) comma = names.size();
    app->Info(std::string_view(names).substr(start, comma - start));
    start = comma + 1;
  }
}

void RunTrashAll(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  app->RequireService();
  ReportTrashCount(*app, app->Core().TrashAll(app->Context()), "put %d items in trash");
}

void RunTrashEmpty(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  app->RequireService();
  ReportTrashCount(*app, app->Core().EmptyTrashSync(app->Context()),
                   "removed %d items permanently");
}

}  // namespace brendolax::cli
