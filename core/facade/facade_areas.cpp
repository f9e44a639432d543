#include "core/facade/facade_areas.h"

namespace brendolax::facade {

FacadeAreas::FacadeAreas(app::Core& core)
    : preferences_(core),
      account_(core),
      login_(core),
      diagnostics_(core, account_),
      intake_(core, [this](const base::Context& ctx) { return preferences_.push().Push(ctx); }),
      backup_(core, intake_),
      share_(core),
      maintenance_(core),
      library_(core, maintenance_.search_samples(),
               [this](const base::Context& ctx) { maintenance_.index().StartIndex(ctx); }),
      collections_(core),
      exporter_(sharing::ExportServices{
          .repo = core.repo(),
          .client = core.api_client(),
          .required_logged_in = [&core] { return core.RequireLoggedIn(); },
          .pull_remote_changes = [this](const base::Context& ctx) {
            return intake_.steps().SyncRemoteChanges(ctx, nullptr);
          },
          .translate = [&core](std::string_view key) {
            return core.translations().GetTranslation(key);
          },
          .logger = core.logger(),
      }) {}

}  // namespace brendolax::facade
