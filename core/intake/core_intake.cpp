/*
 * Builds the intake in a single constructor: parts take what they need from the core's components
 * and from parts built before them, and the constructor's body then connects the core's run guards
 * to them. A start through runs_ leads to a guard, and the guard executes a body in sync_ or
 * upload_run_. The sync, upload and report parts share the same screens, silence record and upload
 * rules, so they act on one state. The session's invalidation check is handed to the upload run,
 * the grid sync and the first sync.
 */
#include "core/intake/core_intake.h"

namespace brendolax::intake {

// Members are built in the order the header declares them, whatever the order of this list. Many
// take references to earlier ones, for example reconciler_, then buckets_, then filter_, then
// intake_, so moving a declaration in the header can hand a constructor a part that does not exist
// yet. The lambdas that capture `this` or a parameter by reference keep using it after
// construction, which is why the core's pieces must outlive the intake.
CoreIntake::CoreIntake(app::Components& components, app::Runs& runs, app::Session& session,
                       CoreSyncSteps::Push settings_push, std::function<void()> refresh_settings)
    : switches_(components.repo()),
      first_sync_screens_(screens_),
      // The host as the shell handed it over, so that its phone extensions and
      // its rescan commit are reachable.
      reconciler_(components.repo(), components.host(), screens_, components.logger()),
      buckets_(
          reconciler_, [&components] { return components.platform_name(); }, components.repo(),
          components.logger()),
      filter_(components.repo(), buckets_, components.platform_name()),
      intake_(components.repo(), components.uploads(), components.hub(), switches_, filter_,
              components.logger()),
      removal_(components.repo(), components.hub(), components.logger()),
      policy_(components.repo(), components.host(), switches_, components.logger()),
      report_(
          components.repo(),
          [&components] { return components.account().QuotaInfo(base::Context::Background()); },
          components.hub(), screens_, components.logger()),
      steps_(components, std::move(settings_push), std::move(refresh_settings)),
      remote_sync_(steps_, screens_, components.logger()),
      silence_(components.api_client()->rest().outcomes(), remote_sync_),
      medium_upload_(MediumUploadServices{
          .repo = components.repo(),
          .host = components.host(),
          .platform_name = components.platform_name(),
          .uploads = components.uploads(),
          .hub = components.hub(),
          .screens = upload_screens_,
          .provider = components.media_provider(),
          .index =
              [&components](const base::Context& ctx, const db::Medium& m) {
                // The search service is looked up at each call, not while the intake is being
                // built.
                return components.search_service().IndexMediaItem(ctx, m);
              },
          .logger = components.logger(),
      }),
      upload_run_(UploadRunServices{
          .repo = components.repo(),
          .uploader = medium_upload_,
          .policy = policy_,
          .buckets = buckets_,
          .sequence = remote_sync_,
          .silence = silence_,
          .report = report_,
          .hub = components.hub(),
          .sync_screens = screens_,
          .upload_screens = upload_screens_,
          .uploads = components.uploads(),
          .crash = components.crash_handler(),
          .mode = mode_,
          .worker_count = components.worker_count(),
          .after_run = [&session] { session.HandleSessionInvalidation(); },
          .logger = components.logger(),
      }),
      uploads_(UploadTaskServices{
          .guard = runs.guard(app::Run::kUpload),
          .mode = mode_,
          .background = runs.background(),
          .threads = runs.threads(),
          .repo = components.repo(),
          .hub = components.hub(),
          .forget_failures = [this] { upload_run_.ForgetFailures(); },
          .logger = components.logger(),
      }),
      sync_(SyncTaskServices{
          .sync = runs.guard(app::Run::kSync),
          .grid_sync = runs.guard(app::Run::kGridRemoteSync),
          .upload = runs.guard(app::Run::kUpload),
          .background = runs.background(),
          .repo = components.repo(),
          .policy = policy_,
          .sequence = remote_sync_,
          .silence = silence_,
          .report = report_,
          .reconciler = reconciler_,
          .screens = screens_,
          .uploads = uploads_,
          .platform_name = components.platform_name(),
          .after_grid_sync = [&session] { session.HandleSessionInvalidation(); },
          .logger = components.logger(),
      }),
      runs_(runs, components.hub(), components.logger(), &uploads_),
      folders_(components.repo(), components.logger()),
      rescan_(components.host(), intake_),
      sources_(components.repo(), buckets_, rescan_, runs_, report_, components.logger()),
      first_sync_(FirstSyncServices{
          .remote_sync =
              [this](const base::Context& ctx, screens::OnboardingViewModel* onboarding) {
                // `true` marks the initial sync, the variant that pushes nothing. The onboarding
                // pointer is passed through as it came and may be null when the host has not
                // handed over that screen.
                remote_sync_.Run(ctx, onboarding, true);
              },
          .pages = HostMediaPages(components.host(), components.platform_name()),
          .intake = intake_,
          .repo = components.repo(),
          .progress = first_sync_screens_,
          .handle_session_invalidation = [&session] { session.HandleSessionInvalidation(); },
          .background = runs.background(),
          .logger = components.logger(),
      }),
      connections_(
          policy_, runs_, screens_, components.repo(), components.logger(),
          [&components](const std::string& type) { components.set_last_connection_type(type); }) {
  // Set in the body, when every member exists, because the functions reach sync_ and upload_run_
  // through `this`. They stay on the guards after construction, so a run started later still
  // enters this object.
  runs.SetRunFunction(app::Run::kSync, [this](const base::Context& ctx) { sync_.RunSync(ctx); });
  runs.SetRunFunction(app::Run::kGridRemoteSync,
                      [this](const base::Context& ctx) { sync_.RunGridRemoteSync(ctx); });
  // The upload guard executes upload_run_, while uploads_ holds the same guard to manage the run
  // from outside. Both also share mode_, and uploads_ clears the remembered failures through
  // upload_run_.ForgetFailures, so the two must stay paired.
  runs.SetRunFunction(app::Run::kUpload,
                      [this](const base::Context& ctx) { upload_run_.ProcessUploadItems(ctx); });
}

}  // namespace brendolax::intake
