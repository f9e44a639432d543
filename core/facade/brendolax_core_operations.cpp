// The facade's operations that its areas carry: each forwards to its area, which logs,
// guards and times as the operation requires.
#include "core/app/qr_code.h"
#include "core/facade/brendolax_core.h"

namespace brendolax::facade {

namespace {

// How many media a bulk trash request sent, unless it failed part-way.
base::Result<int64_t> SentOrFailure(library::BulkTrashResult result) {
  if (!result.status) return std::move(result.status).error();
  return result.sent;
}

}  // namespace

base::Result<std::vector<uint8_t>> BrendolaxCore::GenerateQrCode(std::string_view text) {
  return app::GenerateQrCode(core_->logger(), text);
}

app::Settings& BrendolaxCore::Settings() {
  core_->Guarded([&] {
    if (auto logged_in = core_->RequireLoggedIn(); !logged_in) {
      core_->logger().Error("must not call Settings() when not logged in", "err",
                            logged_in.error());
    }
  });
  return areas_->preferences().settings();
}

app::FeatureFlags& BrendolaxCore::FeatureFlags() { return areas_->preferences().flags(); }

facade::ServerInfo BrendolaxCore::ServerInfo(const base::Context& ctx) {
  return areas_->account().GetServerInfo(ctx);
}
std::optional<facade::AccountInfo> BrendolaxCore::AccountInfo() {
  return areas_->account().GetAccountInfo();
}
std::optional<facade::StorageInfo> BrendolaxCore::StorageInfo() {
  return areas_->account().GetStorageInfo();
}
std::optional<facade::MediaInfo> BrendolaxCore::MediaInfo() {
  return areas_->account().GetMediaInfo();
}
facade::VersionInfo BrendolaxCore::VersionInfo() { return AccountArea::GetVersionInfo(); }
base::Result<> BrendolaxCore::SetLanguage(std::string_view locale) {
  return areas_->account().SetLanguage(locale);
}
std::string BrendolaxCore::GetLanguage() { return areas_->account().GetLanguage(); }
base::Result<> BrendolaxCore::SetEnvironment(std::string_view name) {
  return areas_->account().SetEnvironment(name);
}
std::string BrendolaxCore::GetEnvironment() { return areas_->account().GetEnvironment(); }
base::Result<> BrendolaxCore::OverrideApiEndpoint(std::string_view address) {
  return areas_->account().OverrideApiEndpoint(address);
}
std::string BrendolaxCore::GetRegisterLink() { return areas_->account().GetRegisterLink(); }
std::string BrendolaxCore::GetForgotPasswordLink() {
  return areas_->account().GetForgotPasswordLink();
}
base::Result<> BrendolaxCore::SetSetting(std::string_view key, std::string_view value) {
  return areas_->account().SetSetting(key, value);
}
std::string BrendolaxCore::GetSetting(std::string_view key) {
  return areas_->account().GetSetting(key);
}
std::string BrendolaxCore::GetUserId() { return areas_->account().GetUserId(); }

base::Result<> BrendolaxCore::Login(const std::string& email, const std::string& password) {
  return areas_->login().Login(email, password);
}
base::Result<> BrendolaxCore::LoginTOTP(const std::string& email, const std::string& password,
                                        const std::string& code) {
  return areas_->login().LoginTOTP(email, password, code);
}
base::Result<> BrendolaxCore::LoginWithContext(const base::Context& ctx, const std::string& email,
                                               const std::string& password,
                                               const std::string& code) {
  return areas_->login().LoginWithContext(ctx, email, password, code);
}
void BrendolaxCore::LoginAsync(const base::Context& ctx, const std::string& email,
                               const std::string& password,
                               std::shared_ptr<LoginCallback> callback) {
  areas_->login().LoginAsync(ctx, email, password, std::move(callback));
}
void BrendolaxCore::LoginWithTOTPAsync(const base::Context& ctx, const std::string& email,
                                       const std::string& password, const std::string& code,
                                       std::shared_ptr<LoginCallback> callback) {
  areas_->login().LoginWithTOTPAsync(ctx, email, password, code, std::move(callback));
}

base::Result<> BrendolaxCore::RegisterDesktopSyncObserver(
    std::shared_ptr<app::DesktopSyncObserver> observer) {
  return areas_->diagnostics().RegisterDesktopSyncObserver(std::move(observer));
}
base::Result<> BrendolaxCore::UnregisterDesktopSyncObserver(
    const app::DesktopSyncObserver& observer) {
  return areas_->diagnostics().UnregisterDesktopSyncObserver(observer);
}
base::Result<> BrendolaxCore::RegisterGridObserver(std::shared_ptr<app::GridObserver> observer) {
  return areas_->diagnostics().RegisterGridObserver(std::move(observer));
}
base::Result<> BrendolaxCore::UnregisterGridObserver(const app::GridObserver& observer) {
  return areas_->diagnostics().UnregisterGridObserver(observer);
}
base::Result<LogList> BrendolaxCore::GetLogs(base::Level min_level) {
  return areas_->diagnostics().GetLogs(min_level);
}
base::Result<> BrendolaxCore::ClearLogs() { return areas_->diagnostics().ClearLogs(); }
void BrendolaxCore::InsertLog(base::Level level, std::string_view message) {
  areas_->diagnostics().InsertLog(level, message);
}
KeyValueList BrendolaxCore::CoreState() { return areas_->diagnostics().CoreState(); }
std::vector<KeyValue> BrendolaxCore::CoreStateListe() {
  return areas_->diagnostics().CoreStateListe();
}

base::Result<> BrendolaxCore::AddToBackup(int64_t id) { return areas_->backup().AddToBackup(id); }
base::Result<> BrendolaxCore::AddToBackupBulk(const IDList& ids) {
  return areas_->backup().AddToBackupBulk(ids);
}
base::Result<SyncDirectoryList> BrendolaxCore::GetMediaSourceSyncDirectories(
    const base::Context& ctx) {
  return areas_->backup().GetMediaSourceSyncDirectories(ctx);
}
base::Result<> BrendolaxCore::SetMediaSourceSyncDirectoryEnabled(const base::Context& ctx,
                                                                 int64_t id, bool enabled) {
  return areas_->backup().SetMediaSourceSyncDirectoryEnabled(ctx, id, enabled);
}

base::Result<> BrendolaxCore::AddLocalMediaItem(const base::Context& ctx,
                                                const std::string& local_reference,
                                                const std::string& date_time, int64_t media_type,
                                                const std::string& collection) {
  return areas_->backup().AddLocalMediaItem(ctx, local_reference, date_time, media_type,
                                            collection);
}
base::Result<> BrendolaxCore::AddLocalMediaItemWithFileName(
    const base::Context& ctx, const std::string& local_reference, const std::string& file_name,
    const std::string& date_time, int64_t media_type, const std::string& collection) {
  return areas_->backup().AddLocalMediaItemWithFileName(ctx, local_reference, file_name,
                                                        date_time, media_type, collection);
}
base::Result<> BrendolaxCore::AddLocalMediaItemToBackup(const base::Context& ctx,
                                                        const std::string& local_reference,
                                                        const std::string& date_time,
                                                        int64_t media_type,
                                                        const std::string& collection) {
  return areas_->backup().AddLocalMediaItemToBackup(ctx, local_reference, date_time, media_type,
                                                    collection);
}
base::Result<db::SyncFolder> BrendolaxCore::AddSyncDirectory(const base::Context& ctx,
                                                             const std::string& path) {
  return areas_->backup().AddSyncDirectory(ctx, path);
}
base::Result<bool> BrendolaxCore::RemoveSyncDirectory(const base::Context& ctx,
                                                      const std::string& path) {
  return areas_->backup().RemoveSyncDirectory(ctx, path);
}
base::Result<> BrendolaxCore::UpdateSyncDirectoryLastScan(const base::Context& ctx, int64_t id,
                                                          base::Time at) {
  return areas_->backup().UpdateSyncDirectoryLastScan(ctx, id, at);
}
base::Result<> BrendolaxCore::UpdateSyncDirectory(const base::Context& ctx,
                                                  const db::SyncFolder& folder) {
  return areas_->backup().UpdateSyncDirectory(ctx, folder);
}
base::Result<std::vector<db::SyncFolder>> BrendolaxCore::GetSyncDirectories(
    const base::Context& ctx) {
  return areas_->backup().GetSyncDirectories(ctx);
}
void BrendolaxCore::DeleteSyncDirectory(const base::Context& ctx, int64_t id) {
  areas_->backup().DeleteSyncDirectory(ctx, id);
}
std::string BrendolaxCore::GetFilenameByMediaId(const base::Context& ctx, int64_t id) {
  return areas_->backup().GetFilenameByMediaId(ctx, id);
}
void BrendolaxCore::StartFirstSync(const base::Context& ctx) {
  areas_->backup().StartFirstSync(ctx);
}
void BrendolaxCore::SetConnectionType(const std::string& type) {
  areas_->backup().SetConnectionType(type);
}
void BrendolaxCore::WaitForSync() {
  core_->Guarded([&] { Intake().sync().WaitForSync(); });
}
void BrendolaxCore::StartUploads() {
  core_->Guarded([&] { Intake().uploads().StartUploads(); });
}
void BrendolaxCore::StopUploads() {
  core_->Guarded([&] { Intake().uploads().StopUploads(); });
}
void BrendolaxCore::WaitForUploads() {
  core_->Guarded([&] { Intake().uploads().WaitForUploads(); });
}
base::Result<> BrendolaxCore::ResetUploadErrors() {
  return core_->Guarded([&] { return Intake().uploads().ResetUploadErrors(); });
}
void BrendolaxCore::StartSyncBlocking(const base::Context& ctx) {
  core_->logger().Debug("called StartSyncBlocking");
  core_->Guarded([&] { Intake().sync().StartSyncBlocking(ctx); });
}
base::Result<> BrendolaxCore::AddLocalMediaItemWithMetaData(
    const base::Context& ctx, const std::string& local_reference, const std::string& date_time,
    int media_type, const std::vector<std::string>& collections,
    const std::optional<api::MediaMetaData>& metadata, bool liked) {
  return core_->Guarded([&] {
    return Intake().intake().AddLocalMediaItemWithMetaData(
        ctx, local_reference, date_time, media_type, collections, metadata, liked);
  });
}
base::Result<> BrendolaxCore::InsertNewCollections(
    const base::Context& ctx, std::span<const sharing::LocalCollectionInfo> infos) {
  return core_->Guarded(
      [&] { return areas_->collections().collections().InsertNewCollections(ctx, infos); });
}
base::Result<int64_t> BrendolaxCore::TrashAll(const base::Context& ctx) {
  core_->logger().Debug("called TrashAll");
  return core_->GuardedTimed(
      "TrashAll", [&] { return SentOrFailure(areas_->library().bulk_trash().TrashAll(ctx)); });
}
base::Result<int64_t> BrendolaxCore::EmptyTrashSync(const base::Context& ctx) {
  core_->logger().Debug("called EmptyTrashSync");
  return core_->GuardedTimed("EmptyTrashSync", [&] {
    return SentOrFailure(areas_->library().bulk_trash().EmptyTrashSync(ctx));
  });
}

base::Result<sharing::DownloadReport> BrendolaxCore::ExportCtx(const base::Context& ctx,
                                                               const std::string& target,
                                                               app::AsyncTaskObserver& observer) {
  core_->logger().Debug("called ExportCtx");
  return areas_->exporter().ExportCtx(ctx, target, observer);
}

}  // namespace brendolax::facade
