// index and cluster: the search indexer and the face clustering, each awaited, with a line per
// index state.
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/console_observers.h"

namespace brendolax::cli {

void RunIndex(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  facade::BrendolaxCore& core = app->Core();
  core.RegisterIndexObserver(std::make_shared<CliIndexObserver>(app->Out()));
  if (run.local.reset_faces) {
    app->Out().Line("Resetting face index...");
    if (auto reset = core.ResetFaceIndex(app->Context()); !reset) {
      app->Out().Line("Failed to reset face index: " + reset.error().Message());
      return;
    }
  }
  app->Out().Line("Starting indexing ^°^");
  base::CancellableContext ctx = base::WithCancel(app->Context());
  // The run is under way when StartIndex returns (or one already was), so the wait finds it.
  core.StartIndex(ctx.ctx);
  core.WaitForIndex();
  app->Out().Line("Finished indexing ^°^");
}

void RunCluster(const Invocation& run) {
  auto app = App::New(run);
  app->RequireLoggedIn();
  facade::BrendolaxCore& core = app->Core();
  core.RegisterIndexObserver(std::make_shared<CliIndexObserver>(app->Out()));
  base::CancellableContext ctx = base::WithCancel(app->Context());
  if (auto clustered = core.ClusterFaces(ctx.ctx, run.local.reset); !clustered) {
    app->Out().Line("Failed to cluster faces: " + clustered.error().Message());
    return;
  }
  app->Out().Line("Finished clustering faces ^°^");
}

}  // namespace brendolax::cli
