#include "core/facade/facade_areas.h"

namespace brendolax::facade {

FacadeAreas::FacadeAreas(app::Core& core)
    : core_(core),
      preferences_(core),
      account_(core),
      login_(core),
      diagnostics_(core, account_),
      intake_(
          core, [this](const base::Context& ctx) { return preferences_.push().Push(ctx); },
          [this] { view_models_->RefreshSettings(); }),
      backup_(core, intake_),
      share_(core,
             ShareArea::IntakeSteps{
                 .upload_medium = [this](const base::Context& ctx,
                                         int64_t id) { return intake_.ProcessUploadItem(ctx, id); },
                 .push_local_changes =
                     [this](const base::Context& ctx) {
                       return intake_.steps().SyncLocalChanges(ctx, nullptr, false);
                     },
             }),
      maintenance_(core),
      library_(
          core, maintenance_.search_samples(),
          [this](const base::Context& ctx) { maintenance_.index().StartIndex(ctx); },
          intake_.upload_screens()),
      collections_(core),
      exporter_(sharing::ExportServices{
          .repo = core.repo(),
          .client = core.api_client(),
          .required_logged_in = [&core] { return core.RequireLoggedIn(); },
          .pull_remote_changes =
              [this](const base::Context& ctx) {
                return intake_.steps().SyncRemoteChanges(ctx, nullptr);
              },
          .translate =
              [&core](std::string_view key) { return core.translations().GetTranslation(key); },
          .logger = core.logger(),
      }),
      view_models_(std::make_shared<ViewModelWiring>(core, intake_, maintenance_.search_samples(),
                                                     account_)) {
  core.SetSessionScreens(view_models_);
}

// The core may outlive the areas; it must not reach the wiring once they are gone.
FacadeAreas::~FacadeAreas() { core_.SetSessionScreens(nullptr); }

}  // namespace brendolax::facade
