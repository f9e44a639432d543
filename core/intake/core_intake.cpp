#include "core/intake/core_intake.h"

namespace brendolax::intake {

CoreIntake::CoreIntake(app::Core& core, CoreSyncSteps::Push settings_push,
                       std::function<void()> refresh_settings)
    : switches_(core.repo()),
      first_sync_screens_(screens_),
      // The host as the shell handed it over, so that its phone extensions and
      // its rescan commit are reachable.
      reconciler_(core.repo(), core.host(), screens_, core.logger()),
      buckets_(
          reconciler_, [&core] { return core.platform_name(); }, core.repo(), core.logger()),
      filter_(core.repo(), buckets_, core.platform_name()),
      intake_(core.repo(), core.uploads(), core.hub(), switches_, filter_, core.logger()),
      removal_(core.repo(), core.hub(), core.logger()),
      policy_(core.repo(), core.host(), switches_, core.logger()),
      report_(
          core.repo(), [&core] { return core.account().QuotaInfo(base::Context::Background()); },
          core.hub(), screens_, core.logger()),
      steps_(core, std::move(settings_push), std::move(refresh_settings)),
      remote_sync_(steps_, screens_, core.logger()),
      medium_upload_(MediumUpload::Parts{
          .repo = core.repo(),
          .host = core.host(),
          .platform_name = core.platform_name(),
          .uploads = core.uploads(),
          .hub = core.hub(),
          .screens = upload_screens_,
          .provider = core.media_provider(),
          .index =
              [&core](const base::Context& ctx, const db::Medium& m) {
                return core.search_service().IndexMediaItem(ctx, m);
              },
          .logger = core.logger(),
      }),
      upload_run_(UploadRun::Parts{
          .repo = core.repo(),
          .uploader = medium_upload_,
          .policy = policy_,
          .buckets = buckets_,
          .sequence = remote_sync_,
          .report = report_,
          .hub = core.hub(),
          .sync_screens = screens_,
          .upload_screens = upload_screens_,
          .uploads = core.uploads(),
          .crash = core.crash_handler(),
          .mode = mode_,
          .worker_count = core.worker_count(),
          .after_run = [&core] { core.HandleSessionInvalidation(); },
          .logger = core.logger(),
      }),
      uploads_(UploadTasks::Parts{
          .guard = core.task(app::Run::kUpload),
          .mode = mode_,
          .background = core.background(),
          .threads = core.tasks(),
          .repo = core.repo(),
          .hub = core.hub(),
          .logger = core.logger(),
      }),
      sync_(SyncTasks::Parts{
          .sync = core.task(app::Run::kSync),
          .grid_sync = core.task(app::Run::kGridRemoteSync),
          .upload = core.task(app::Run::kUpload),
          .background = core.background(),
          .repo = core.repo(),
          .policy = policy_,
          .sequence = remote_sync_,
          .report = report_,
          .reconciler = reconciler_,
          .screens = screens_,
          .uploads = uploads_,
          .platform_name = core.platform_name(),
          .after_grid_sync = [&core] { core.HandleSessionInvalidation(); },
          .logger = core.logger(),
      }),
      runs_(core, &uploads_),
      folders_(core.repo(), core.logger()),
      rescan_(core.host(), intake_),
      sources_(core.repo(), buckets_, rescan_, runs_, report_, core.logger()),
      first_sync_(FirstSync::Parts{
          .remote_sync =
              [this](const base::Context& ctx, screens::OnboardingViewModel* onboarding) {
                remote_sync_.Run(ctx, onboarding, true);
              },
          .pages = HostMediaPages(core.host(), core.platform_name()),
          .intake = intake_,
          .repo = core.repo(),
          .progress = first_sync_screens_,
          .handle_session_invalidation = [&core] { core.HandleSessionInvalidation(); },
          .background = core.background(),
          .logger = core.logger(),
      }),
      connections_(policy_, runs_, screens_, core.repo(), core.logger(),
                   [&core](const std::string& type) { core.set_last_connection_type(type); }) {
  core.SetRunFunction(app::Run::kSync, [this](const base::Context& ctx) { sync_.RunSync(ctx); });
  core.SetRunFunction(app::Run::kGridRemoteSync,
                      [this](const base::Context& ctx) { sync_.RunGridRemoteSync(ctx); });
  core.SetRunFunction(app::Run::kUpload,
                      [this](const base::Context& ctx) { upload_run_.ProcessUploadItems(ctx); });
}

}  // namespace brendolax::intake
