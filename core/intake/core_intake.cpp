#include "core/intake/core_intake.h"

namespace brendolax::intake {

CoreIntake::CoreIntake(app::Core& core, CoreSyncSteps::Push settings_push)
    : switches_(core.repo()),
      first_sync_screens_(screens_),
      // The host as the shell handed it over, so that its phone extensions and
      // its rescan commit are reachable.
      reconciler_(core.repo(), core.host(), screens_, core.logger()),
      buckets_(
          reconciler_, [&core] { return core.platform_name(); }, core.repo(), core.logger()),
      filter_(core.repo(), buckets_, core.platform_name()),
      intake_(core.repo(), core.uploads(), core.hub(), switches_, filter_, core.logger()),
      policy_(core.repo(), core.host(), switches_, core.logger()),
      report_(
          core.repo(), [&core] { return core.account().QuotaInfo(base::Context::Background()); },
          core.hub(), screens_, core.logger()),
      steps_(core, std::move(settings_push), {}),
      remote_sync_(steps_, screens_, core.logger()),
      runs_(core),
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
                   [&core](const std::string& type) { core.set_last_connection_type(type); }) {}

}  // namespace brendolax::intake
