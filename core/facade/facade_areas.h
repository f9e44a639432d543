// The areas that carry the facade's public operations over one core: the preferences
// (settings, flags, push), the account and information operations, the logins, the
// diagnostics, the intake and the backup steps, the shares, the maintenance tasks, the
// library, the collections, the export, and the wiring of a shell's view models. The
// facade owns one and forwards to it.
//
// This is where the program is put together: each area is handed what it uses of the
// others at construction, and the core is given the view-model wiring as the screens a
// session's end touches. Made once the core is built; it must be destroyed only after
// the core's Close, which joins every thread the areas started.
#pragma once

#include <memory>

#include "core/app/core.h"
#include "core/app/preferences.h"
#include "core/facade/account_area.h"
#include "core/facade/backup_area.h"
#include "core/facade/collections_area.h"
#include "core/facade/diagnostics_area.h"
#include "core/facade/library_area.h"
#include "core/facade/login_area.h"
#include "core/facade/maintenance_area.h"
#include "core/facade/share_area.h"
#include "core/facade/view_model_wiring.h"
#include "core/intake/core_intake.h"
#include "core/sharing/export.h"

namespace brendolax::facade {

class FacadeAreas {
 public:
  explicit FacadeAreas(app::Core& core);
  ~FacadeAreas();
  FacadeAreas(const FacadeAreas&) = delete;
  FacadeAreas& operator=(const FacadeAreas&) = delete;

  app::Preferences& preferences() { return preferences_; }
  AccountArea& account() { return account_; }
  LoginArea& login() { return login_; }
  DiagnosticsArea& diagnostics() { return diagnostics_; }
  BackupArea& backup() { return backup_; }
  intake::CoreIntake& intake() { return intake_; }
  ShareArea& share() { return share_; }
  LibraryArea& library() { return library_; }
  CollectionsArea& collections() { return collections_; }
  MaintenanceArea& maintenance() { return maintenance_; }
  sharing::Exporter& exporter() { return exporter_; }
  ViewModelWiring& view_models() { return *view_models_; }

 private:
  // The core's pieces, each handed to the areas that use it.
  app::Components& components_;
  app::Runs& runs_;
  app::CacheQueue& cache_;
  app::OperationGuard& guard_;
  app::Session& session_;
  app::Preferences preferences_;
  AccountArea account_;
  LoginArea login_;
  DiagnosticsArea diagnostics_;
  intake::CoreIntake intake_;
  BackupArea backup_;
  ShareArea share_;
  // Before the library, whose person edits leave its search samples stale.
  MaintenanceArea maintenance_;
  LibraryArea library_;
  CollectionsArea collections_;
  sharing::Exporter exporter_;
  std::shared_ptr<ViewModelWiring> view_models_;
};

}  // namespace brendolax::facade
