/*
 * Reads the account, storage, media counts, stored settings and connection type, and pushes them
 * into the settings view model in one pass. The whole pass runs inside the guard, and a failed
 * account, storage or media read is replaced by default values so that the rest of the screen is
 * still filled.
 */
#include "core/facade/settings_screen_refresh.h"

#include "core/app/settings.h"
#include "core/db/repo/setting_keys.h"
#include "core/utils/process/build_info.h"

namespace brendolax::facade {

void RefreshSettingsViewModel(const app::Components& components, app::OperationGuard& guard,
                              AccountArea& account, screens::SettingsViewModel* settings,
                              screens::SyncViewModel* sync) {
  components.logger().Debug("RefreshSettingsViewModel called");
  guard.Guarded([&] {
    // Tested before any read, so without a settings screen the sync screen gets no connection type
    // either.
    if (!settings) {
      components.logger().Warn("SettingsViewModel is nil");
      return;
    }
    // Kept as a result rather than unwrapped at once, because the name below depends on whether
    // the read succeeded.
    const auto stored = account.GetAccountInfo();
    const auto storage = account.GetStorageInfo().value_or(StorageInfo{});
    const auto media = account.GetMediaInfo().value_or(MediaInfo{});
    const AccountInfo info = stored.value_or(AccountInfo{});
    // Without this test a failed read would give a name of one blank, from two empty parts joined
    // by a space.
    const std::string name = stored ? info.first_name + " " + info.last_name : "";
    settings->RefreshAll(info.email, name, info.support_token, info.account_id,
                         storage.storage_used_bytes, storage.storage_available_bytes, media.photos,
                         media.videos, media.live_photos, utils::CurrentBuildInfo().version);

    db::Repo& repo = *components.repo();
    const base::Context ctx = base::Context::Background();
    const auto on = [&](std::string_view key) { return repo.GetSettingBool(ctx, key); };
    // The stored mode is text; the screen gets true only when it equals kBackupModeAll, and any
    // other value counts as off.
    settings->SetBackupSettings(
        repo.GetSetting(ctx, db::setting::kBackupMode) == db::kBackupModeAll,
        on(app::setting::kBackupCellular), on(db::setting::kBackupVideos),
        on(db::setting::kBackupCamera), on(db::setting::kShowMap));
    // Comes from the same media read as the counts above, so the numbers belong together.
    settings->SetPendingUploads(media.not_uploaded);

    // Asked once, so both screens show the same value even if the connection changes meanwhile.
    const std::string connection = components.timed_host()->GetConnectionType();
    settings->SetConnectionType(connection);
    if (sync) sync->SetConnectionType(connection);
    components.logger().Debug("RefreshSettingsViewModel completed");
  });
}

}  // namespace brendolax::facade
