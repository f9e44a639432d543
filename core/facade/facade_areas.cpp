/*
 * Builds the areas over one core and ties them together. Direct needs are passed as references to
 * members built earlier, while steps that reach into another area are lambdas that look it up
 * through this when called. The session gets the view-model wiring at the end of construction and
 * loses it in the destructor.
 */
#include "core/facade/facade_areas.h"

namespace brendolax::facade {

// Members are built in the order the header declares them, so account_ must precede diagnostics_,
// intake_ must precede backup_, and maintenance_ must precede library_. The settings refresh given
// to intake_ uses view_models_, which is built last, so it must not run during construction.
FacadeAreas::FacadeAreas(app::Core& core)
    : components_(core),
      runs_(core),
      cache_(core),
      guard_(core),
      session_(core),
      preferences_(components_, runs_, guard_, session_),
      account_(components_, guard_, session_),
      login_(components_, runs_, guard_, session_),
      diagnostics_(components_, guard_, account_),
      intake_(
          components_, runs_, session_,
          [this](const base::Context& ctx) { return preferences_.push().Push(ctx); },
          [this] { view_models_->RefreshSettings(); }),
      backup_(components_, guard_, intake_),
      share_(components_, runs_, cache_, guard_,
             ShareArea::IntakeSteps{
                 .upload_medium = [this](const base::Context& ctx,
                                         int64_t id) { return intake_.ProcessUploadItem(ctx, id); },
                 .push_local_changes =
                     [this](const base::Context& ctx) {
                       // The share area pushes through the intake's own sync steps, and the result
                       // goes back to it as it is.
                       return intake_.steps().SyncLocalChanges(ctx, nullptr, false);
                     },
             }),
      maintenance_(components_, runs_, cache_, guard_),
      library_(
          components_, runs_, cache_, maintenance_.search_samples(),
          [this](const base::Context& ctx) { maintenance_.index().StartIndex(ctx); },
          intake_.upload_screens()),
      collections_(components_),
      exporter_(sharing::ExportServices{
          .repo = components_.repo(),
          .client = components_.api_client(),
          .required_logged_in = [this] { return guard_.RequireLoggedIn(); },
          .pull_remote_changes =
              [this](const base::Context& ctx) {
                return intake_.steps().SyncRemoteChanges(ctx, nullptr);
              },
          .translate =
              [this](std::string_view key) {
                return components_.translations().GetTranslation(key);
              },
          .logger = components_.logger(),
      }),
      view_models_(std::make_shared<ViewModelWiring>(components_, guard_, intake_,
                                                     maintenance_.search_samples(), account_)) {
  // This waits for the constructor body because view_models_ is empty until the last initializer
  // has run.
  session_.SetSessionScreens(view_models_);
}

// The core may outlive the areas; it must not reach the wiring once they are gone.
FacadeAreas::~FacadeAreas() { session_.SetSessionScreens(nullptr); }

}  // namespace brendolax::facade
