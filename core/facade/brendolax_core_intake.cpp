// The facade's operations of media intake, the watched folders, the sync and the uploads.
#include "core/facade/brendolax_core.h"

namespace brendolax::facade {

// Neither this nor the bulk form takes a context, unlike most operations here, so the caller
// cannot pass a cancellation or deadline along with it.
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

// The reference, the date and the collection are all strings, so their order is not checked by the
// compiler. The date is passed on as text, unparsed, which leaves a malformed one to the backup
// area.
base::Result<> BrendolaxCore::AddLocalMediaItem(const base::Context& ctx,
                                                const std::string& local_reference,
                                                const std::string& date_time, int64_t media_type,
                                                const std::string& collection) {
  return areas_->backup().AddLocalMediaItem(ctx, local_reference, date_time, media_type,
                                            collection);
}
// The file name sits between the reference and the date. A call changed over from
// AddLocalMediaItem has to insert it there, not append it, or the date would be taken for the file
// name.
base::Result<> BrendolaxCore::AddLocalMediaItemWithFileName(
    const base::Context& ctx, const std::string& local_reference, const std::string& file_name,
    const std::string& date_time, int64_t media_type, const std::string& collection) {
  return areas_->backup().AddLocalMediaItemWithFileName(ctx, local_reference, file_name, date_time,
                                                        media_type, collection);
}
base::Result<> BrendolaxCore::AddLocalMediaItemToBackup(const base::Context& ctx,
                                                        const std::string& local_reference,
                                                        const std::string& date_time,
                                                        int64_t media_type,
                                                        const std::string& collection) {
  return areas_->backup().AddLocalMediaItemToBackup(ctx, local_reference, date_time, media_type,
                                                    collection);
}
// Goes straight to the intake, where the three simpler forms above go through backup(). It takes a
// list of collections instead of one, and an empty optional stands for an item without metadata.
// The inner return is needed: without it the lambda would yield nothing, and the Result would be
// lost.
base::Result<> BrendolaxCore::AddLocalMediaItemWithMetaData(
    const base::Context& ctx, const std::string& local_reference, const std::string& date_time,
    int media_type, const std::vector<std::string>& collections,
    const std::optional<api::MediaMetaData>& metadata, bool liked) {
  return Guarded([&] {
    return areas_->intake().intake().AddLocalMediaItemWithMetaData(
        ctx, local_reference, date_time, media_type, collections, metadata, liked);
  });
}
// The string serves as a byte container and may hold zero bytes. It must be handed on whole, with
// its length, because a detour through a C string would cut it at the first zero.
base::Result<> BrendolaxCore::AddLocalMediaItemFromBridge(const base::Context& ctx,
                                                          const std::string& bytes) {
  return areas_->intake().intake().AddLocalMediaItemFromBridge(ctx, bytes);
}
// Several items arrive in one joined string, which is passed on as it is; the removal side takes
// it apart. For a single item, RemoveLocalMediaByReference needs no joining.
base::Result<> BrendolaxCore::RemoveLocalMediaItems(const base::Context& ctx,
                                                    const std::string& joined) {
  return areas_->intake().removal().RemoveLocalMediaItems(ctx, joined);
}
base::Result<> BrendolaxCore::RemoveLocalMediaByReference(const base::Context& ctx,
                                                          const std::string& local_reference) {
  return areas_->intake().removal().RemoveLocalMediaByReference(ctx, local_reference);
}

base::Result<db::SyncFolder> BrendolaxCore::AddSyncDirectory(const base::Context& ctx,
                                                             const std::string& path) {
  return areas_->backup().AddSyncDirectory(ctx, path);
}
// An error and a false are separate outcomes: the Result tells whether the call worked, the bool
// inside it is the answer. Testing just the Result would treat a false as a true.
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
// Works by id and reports nothing, whereas RemoveSyncDirectory works by path and returns a Result.
// A caller that must know the outcome cannot get it from this call.
void BrendolaxCore::DeleteSyncDirectory(const base::Context& ctx, int64_t id) {
  areas_->backup().DeleteSyncDirectory(ctx, id);
}
// Returns a bare string without a Result, so a failed lookup cannot reach the caller as an error.
std::string BrendolaxCore::GetFilenameByMediaId(const base::Context& ctx, int64_t id) {
  return areas_->backup().GetFilenameByMediaId(ctx, id);
}
base::Result<> BrendolaxCore::RescanFolder(const base::Context& ctx, const std::string& directory) {
  return areas_->intake().rescan().Rescan(ctx, directory);
}
void BrendolaxCore::InvalidateAllowedBuckets() { areas_->intake().buckets().Invalidate(); }

void BrendolaxCore::StartFirstSync(const base::Context& ctx) {
  areas_->backup().StartFirstSync(ctx);
}
// Set through backup() but read back by GetConnectionType through intake().policy(). Whoever
// changes one of the two routes must see that both still refer to the same value.
void BrendolaxCore::SetConnectionType(const std::string& type) {
  areas_->backup().SetConnectionType(type);
}
std::string BrendolaxCore::GetConnectionType() {
  return areas_->intake().policy().GetConnectionType();
}
bool BrendolaxCore::ShouldUpload() { return areas_->intake().policy().ShouldUpload(); }
bool BrendolaxCore::WouldUpload() { return areas_->intake().policy().WouldUpload(); }

void BrendolaxCore::StartSync() { areas_->intake().sync().StartSync(); }
void BrendolaxCore::StartGridRemoteSync() { areas_->intake().sync().StartGridRemoteSync(); }
// Returns nothing even though it is the blocking form, so the end of the call does not mean
// success. The error of a run is asked for separately, through SyncRunError.
void BrendolaxCore::StartSyncBlocking(const base::Context& ctx) {
  Guarded([&] { areas_->intake().sync().StartSyncBlocking(ctx); });
}
void BrendolaxCore::StopSync() { areas_->intake().sync().StopSync(); }
void BrendolaxCore::WaitForSync() {
  Guarded([&] { areas_->intake().sync().WaitForSync(); });
}
// Reads from the remote sync, while SyncRunError reads the silence() object, so the two need not
// agree. An empty optional means that there is no error to report.
std::optional<base::Error> BrendolaxCore::FirstSyncFailure() {
  return areas_->intake().remote_sync().FirstFailure();
}
void BrendolaxCore::StartUploads() {
  Guarded([&] { areas_->intake().uploads().StartUploads(); });
}
void BrendolaxCore::StartFastUploads() {
  Guarded([&] { areas_->intake().uploads().StartFastUploads(); });
}
void BrendolaxCore::StopUploads() {
  Guarded([&] { areas_->intake().uploads().StopUploads(); });
}
void BrendolaxCore::WaitForUploads() {
  Guarded([&] { areas_->intake().uploads().WaitForUploads(); });
}
// Sync and upload errors sit in the same silence() object and are told apart by the app::Run key,
// so the key here and in UploadRunError must match the run that is asked about.
std::optional<base::Error> BrendolaxCore::SyncRunError() {
  return areas_->intake().silence().LastError(app::Run::kSync);
}
std::optional<base::Error> BrendolaxCore::UploadRunError() {
  return areas_->intake().silence().LastError(app::Run::kUpload);
}
// Goes through Guarded, while ResetUploadErrorCounts calls the uploads directly. They are two
// separate resets, and calling one does not call the other from here.
base::Result<> BrendolaxCore::ResetUploadErrors() {
  return Guarded([&] { return areas_->intake().uploads().ResetUploadErrors(); });
}
base::Result<> BrendolaxCore::ResetUploadErrorCounts() {
  return areas_->intake().uploads().ResetUploadErrorCounts();
}
base::Result<> BrendolaxCore::ProcessUploadItem(const base::Context& ctx, int64_t id) {
  return areas_->intake().ProcessUploadItem(ctx, id);
}
void BrendolaxCore::TriggerGridReload() { areas_->intake().uploads().TriggerGridReload(); }
// Guarded hands back what its lambda returns: a SyncState here, a Result in ResetUploadErrors and
// nothing in StopUploads. A change to Guarded must keep all three kinds working.
SyncState BrendolaxCore::GetSyncState() {
  return Guarded([&] { return areas_->intake().report().GetSyncState(); });
}

}  // namespace brendolax::facade
