/*
 * Reads the stored settings, sync folders and counts once, turns them into plain start values, and
 * builds the view models from those values. Small helpers fix how a setting's text becomes a flag,
 * a fallback or a start route. The app view model is made early because later ones take a pointer
 * or reference to it, and the grid and viewer come before the album and share screens that watch
 * them weakly. Delegates are attached in a second pass, since they need both the facade and the
 * finished set.
 */
#include "core/host/build_view_models.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/host/app_delegate.h"
#include "core/host/library_delegates.h"
#include "core/host/login_delegate.h"
#include "core/host/onboarding_delegate.h"
#include "core/host/receive_share_delegate.h"
#include "core/host/settings_delegate.h"
#include "core/host/share_sheet_delegate.h"
#include "core/host/widget_delegate.h"
#include "core/viewmodels/grid/repo_grid_repository.h"
#include "core/viewmodels/screens/translate.h"

namespace brendolax::host {
namespace {

// A grid with the repository adapter it reads through, which lives as long as the grid.
struct RepoBackedGrid {
  RepoBackedGrid(db::Repo& repo, const i18n::Translations& translations, base::Logger logger)
      : source(repo), grid(source, translations, std::move(logger)) {}
  // Must stay declared before `grid`: members are initialised in this order and destroyed in
  // reverse, so the grid finds its adapter ready and never outlasts it.
  viewmodels::RepoGridRepository source;
  viewmodels::GridViewModel grid;
};

// A setting counts as on only for the exact text "true".
bool SettingOn(db::Repo& repo, std::string_view key) {
  // A setting with no value compares unequal to the text, so a missing key reads as off.
  return repo.GetSetting(base::Context::Background(), key) == "true";
}

std::string SettingOr(db::Repo& repo, std::string_view key, std::string_view fallback) {
  // The fallback replaces only a missing value. A stored empty text is returned as it is, so an
  // empty "backupMode" stays empty and does not become "manual".
  return repo.GetSetting(base::Context::Background(), key).value_or(std::string(fallback));
}

// Login is tested first, so a finished onboarding does not matter while logged out: (false, true)
// gives "/login", (true, false) gives "/onboarding" and (true, true) gives "/maingrid".
std::string InitialRoute(bool logged_in, bool onboarding_done) {
  if (!logged_in) return "/login";
  return onboarding_done ? "/maingrid" : "/onboarding";
}

// What the share sheet shares: the viewer's medium while it asks to share it, else the
// grid's selection. Held weakly, since the sheet may outlive both.
screens::ShareBottomSheetViewModel::SelectedIds SelectedMedia(
    std::weak_ptr<viewmodels::GridViewModel> grid,
    std::weak_ptr<viewmodels::ViewerViewModel> viewer) {
  return [grid = std::move(grid), viewer = std::move(viewer)]() -> std::vector<int64_t> {
    // Both pointers are locked at each call, not when the callback is made, so the answer follows
    // the current state. With neither grid nor viewer both locks fail and the selection is empty.
    if (const auto v = viewer.lock(); v && v->HasPendingShare()) return {v->CurrentID()};
    if (const auto g = grid.lock()) return g->SelectedIDs();
    return {};
  };
}

// A new album first takes the media of an add-to-album begun in the grid or its viewer.
screens::CreateAlbumViewModel::PendingAddToAlbum PendingAddToAlbum(
    std::weak_ptr<viewmodels::GridViewModel> grid) {
  // Without a grid at build time the album screen gets an empty callback, as no add-to-album can
  // be pending there.
  if (grid.expired()) return {};
  return [grid = std::move(grid)](const base::Context& ctx, int64_t collection_id) {
    const auto g = grid.lock();
    // A grid that has gone since then leaves nothing to add, which counts as success, so creating
    // the album does not fail over it.
    return g ? g->HandlePendingAddToAlbumResponse(ctx, collection_id) : base::Ok();
  };
}

}  // namespace

base::Result<std::unique_ptr<ViewModels>> BuildViewModels(base::Logger logger,
                                                          std::string_view version,
                                                          std::string_view platform_name,
                                                          db::Repo& repo,
                                                          const i18n::Translations& translations) {
  const base::Context& ctx = base::Context::Background();
  const screens::Translate translate = screens::TranslateWith(translations);
  facade::ViewModelSet m;

  const bool onboarding_done = SettingOn(repo, "syncOnboardingDone");
  // Made before the view models that navigate, because they are handed this object by pointer or
  // reference below.
  m.app =
      std::make_shared<screens::AppViewModel>(InitialRoute(repo.IsLoggedIn(ctx), onboarding_done));
  m.upload = std::make_shared<screens::UploadViewModel>();
  m.sync = std::make_shared<screens::SyncViewModel>(translate, logger);

  screens::SettingsValues settings{
      .automatic_backup = SettingOr(repo, "backupMode", "manual") == "all",
      .cellular_backup = SettingOn(repo, "backupCellular"),
      .videos_enabled = SettingOn(repo, "backupVideos"),
      .photos_enabled = SettingOn(repo, "backupCamera"),
      .map_enabled = SettingOn(repo, "showMap"),
      .sync_onboarding_done = onboarding_done,
      .backup_notifications = SettingOn(repo, "notification.backup"),
      .version = std::string(version),
      .notification_time_on_this_day = SettingOr(repo, "notification.onThisDay", ""),
  };
  base::Result<std::vector<db::SyncFolder>> folders = repo.GetSyncDirectories(ctx);
  if (!folders) {
    logger.Error("failed to get sync folders", "err", folders.error());
    // Leaves before any host exists; the view models made so far are simply released with `m`.
    return folders.error();
  }
  // A later row of the same directory wins.
  for (const db::SyncFolder& folder : *folders) {
    settings.enabled_folders[folder.directory] = folder.enabled;
  }
  // Counts that cannot be read show as 0.
  if (const base::Result<db::SyncStats> stats = repo.GetSyncStats(ctx)) {
    settings.photos_count = stats->photos;
    settings.videos_count = stats->videos;
    settings.live_photos_count = stats->live_photos;
    settings.pending_uploads = stats->not_uploaded;
  }
  // `settings` is moved from here, so folders and counts have to be filled in above this line.
  m.settings = std::make_shared<screens::SettingsViewModel>(translate, std::move(settings));

  // The login state is passed along as well: with an account stored, the login screen starts out
  // as loading.
  m.login = std::make_shared<screens::LoginViewModel>(
      translate, SettingOr(repo, "environment", "PROD"), repo.IsLoggedIn(ctx));
  m.login->SetVersionInfo(version);
  m.search_bar = std::make_shared<screens::SearchBarViewModel>(base::SystemClock(), logger);
  // The comparison is case-sensitive: "android" and "iOS" get the extra import stage, while "ios"
  // and "Android" do not.
  m.onboarding = std::make_shared<screens::OnboardingViewModel>(
      translate, platform_name == "android" || platform_name == "iOS");
  m.onboarding->SetAppViewModel(m.app.get());
  m.receive_share = std::make_shared<screens::ReceiveShareViewModel>();
  m.album = std::make_shared<screens::AlbumViewModel>();
  m.widget = std::make_shared<screens::WidgetViewModel>();
  if (platform_name != kPlatformWithoutGrid) {
    const auto parts = std::make_shared<RepoBackedGrid>(repo, translations, logger);
    // Shares ownership of the whole of `parts` while pointing at its grid, so the adapter stays
    // alive until the last holder of the grid lets go. A pointer owning the grid alone would leave
    // it reading through a dead adapter.
    m.grid = std::shared_ptr<viewmodels::GridViewModel>(parts, &parts->grid);
    m.grid->SetAppViewModel(m.app.get());
    m.viewer = std::make_shared<viewmodels::ViewerViewModel>(*m.grid);
  }
  // Has to follow the platform branch: the weak pointers are taken from `m.grid` and `m.viewer`
  // now, and would stay empty for good if these were set later.
  m.create_album =
      std::make_shared<screens::CreateAlbumViewModel>(*m.app, PendingAddToAlbum(m.grid));
  m.share_bottom_sheet = std::make_shared<screens::ShareBottomSheetViewModel>(
      translate, [&translations](const base::Time& t) { return translations.FormatDate(t); },
      SelectedMedia(m.grid, m.viewer));
  m.search_categories = std::make_shared<screens::SearchCategoriesViewModel>(*m.app);
  m.search_category_detail = std::make_shared<screens::SearchCategoryDetailViewModel>(*m.app);
  // The logger is given away only here, since the view models above are still passed it by name.
  return std::make_unique<ViewModels>(std::move(logger), std::move(m));
}

void InstallDelegates(facade::BrendolaxCore& core, const facade::ViewModelSet& models,
                      utils::TaskGroup& threads) {
  // `core` and `models` are passed on to the delegates, and those that also receive `threads` can
  // start work there; the settings, onboarding and widget delegates are given no thread group.
  models.settings->SetDelegate(std::make_shared<CoreSettingsDelegate>(core, models));
  models.login->SetDelegate(std::make_shared<CoreLoginDelegate>(core, models, threads));
  models.login->SetLinks(core.GetRegisterLink(), core.GetForgotPasswordLink());
  models.receive_share->SetDelegate(
      std::make_shared<CoreReceiveShareDelegate>(core, models, threads));
  models.share_bottom_sheet->SetDelegate(
      std::make_shared<CoreShareSheetDelegate>(core, models, threads));
  models.onboarding->SetDelegate(std::make_shared<CoreOnboardingDelegate>(core, models));
  // Comes after SetDelegate so that the restart already runs with the delegate in place.
  models.onboarding->Reset();
  InstallLibraryDelegates(models, core);
  models.widget->SetDelegate(std::make_shared<CoreWidgetDelegate>(core));
  // Last: the app shell may act on what the others show.
  models.app->SetDelegate(std::make_shared<CoreAppDelegate>(core, models, threads));
}

}  // namespace brendolax::host
