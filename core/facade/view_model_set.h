// The sixteen view models that shells reach through the host. The host builds them and
// hands them to the facade once, which wires them to the core (the hub's changes, the
// session's end, the cached pictures, the sync and upload reports); those changes reach
// the shells through the same handlers.
#pragma once

#include <memory>

#include "core/viewmodels/grid/grid_view_model.h"
#include "core/viewmodels/screens/album_view_model.h"
#include "core/viewmodels/screens/app_view_model.h"
#include "core/viewmodels/screens/create_album_view_model.h"
#include "core/viewmodels/screens/login_view_model.h"
#include "core/viewmodels/screens/onboarding_view_model.h"
#include "core/viewmodels/screens/receive_share_view_model.h"
#include "core/viewmodels/screens/search_bar_view_model.h"
#include "core/viewmodels/screens/search_categories_view_model.h"
#include "core/viewmodels/screens/search_category_detail_view_model.h"
#include "core/viewmodels/screens/settings_view_model.h"
#include "core/viewmodels/screens/share_bottom_sheet_view_model.h"
#include "core/viewmodels/screens/sync_view_model.h"
#include "core/viewmodels/screens/upload_view_model.h"
#include "core/viewmodels/screens/widget_view_model.h"
#include "core/viewmodels/viewer/viewer_view_model.h"

namespace brendolax::facade {

// Members are destroyed in the reverse order: the view models that hold the app shell go
// before it, and the viewer before the grid that backs it.
struct ViewModelSet {
  std::shared_ptr<screens::AppViewModel> app;
  std::shared_ptr<screens::SyncViewModel> sync;
  std::shared_ptr<screens::UploadViewModel> upload;
  std::shared_ptr<screens::SettingsViewModel> settings;
  std::shared_ptr<screens::LoginViewModel> login;
  std::shared_ptr<screens::SearchBarViewModel> search_bar;
  std::shared_ptr<screens::OnboardingViewModel> onboarding;
  std::shared_ptr<screens::ReceiveShareViewModel> receive_share;
  std::shared_ptr<screens::ShareBottomSheetViewModel> share_bottom_sheet;
  std::shared_ptr<screens::CreateAlbumViewModel> create_album;
  std::shared_ptr<screens::AlbumViewModel> album;
  // Both absent where the platform shows no timeline grid ("desktop").
  std::shared_ptr<viewmodels::GridViewModel> grid;
  std::shared_ptr<viewmodels::ViewerViewModel> viewer;
  std::shared_ptr<screens::WidgetViewModel> widget;
  std::shared_ptr<screens::SearchCategoriesViewModel> search_categories;
  std::shared_ptr<screens::SearchCategoryDetailViewModel> search_category_detail;
};

}  // namespace brendolax::facade
