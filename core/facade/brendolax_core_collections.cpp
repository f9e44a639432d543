// The facade's operations of collections and their folders, shares and shareable files, the
// export and the maintenance tasks.
#include "core/facade/brendolax_core.h"

namespace brendolax::facade {

// Moves the shared pointer on to the collections area, so the facade keeps no share in the
// observer's lifetime. That is the pattern of this file: an operation holds no state, reaches its
// area through areas_ and hands back what the area answers, errors included. A rule about
// collections therefore belongs in the area, not here.
void BrendolaxCore::RegisterCollectionObserver(std::shared_ptr<CollectionObserver> observer) {
  areas_->collections().collections().RegisterCollectionObserver(std::move(observer));
}
// Takes a plain reference where registering takes a shared pointer, so a caller needs just the
// object itself to take it off again. Nothing is returned, so the caller does not learn here
// whether the observer had been registered.
void BrendolaxCore::UnregisterCollectionObserver(const CollectionObserver& observer) {
  areas_->collections().collections().UnregisterCollectionObserver(observer);
}
// Built from the id alone, through the class name and without areas_ or a context. Getting a
// string back therefore says nothing about whether a collection with that id exists; GetCollection
// is the call that can report an error.
std::string BrendolaxCore::CollectionQuery(int64_t id) {
  return sharing::Collections::CollectionQuery(id);
}
base::Result<sharing::Collection> BrendolaxCore::GetCollection(const base::Context& ctx,
                                                               int64_t id) {
  return areas_->collections().collections().GetCollection(ctx, id);
}
base::Result<sharing::CollectionList> BrendolaxCore::GetCollections(const base::Context& ctx) {
  return areas_->collections().collections().GetCollections(ctx);
}
base::Result<sharing::CollectionList> BrendolaxCore::GetWriteableCollections(
    const base::Context& ctx) {
  return areas_->collections().collections().GetWriteableCollections(ctx);
}
base::Result<sharing::Collection> BrendolaxCore::CreateCollection(const base::Context& ctx,
                                                                  const std::string& full_name) {
  return areas_->collections().collections().CreateCollection(ctx, full_name);
}
// Differs from CreateCollection in that the caller supplies the creation time, which suits
// collections that already have a date of their own.
base::Result<sharing::Collection> BrendolaxCore::CreateCollectionWithTimestamp(
    const base::Context& ctx, const std::string& full_name, base::Time created) {
  return areas_->collections().collections().CreateCollectionWithTimestamp(ctx, full_name, created);
}
base::Result<> BrendolaxCore::InsertNewCollections(
    const base::Context& ctx, std::span<const sharing::LocalCollectionInfo> infos) {
  // The lambda captures ctx and infos by reference, and infos is itself just a view of the
  // caller's array. It must therefore run before this method returns; keeping it for later would
  // leave it reading memory that may be gone. This is the one operation in this file that goes
  // through Guarded.
  return Guarded(
      [&] { return areas_->collections().collections().InsertNewCollections(ctx, infos); });
}
base::Result<> BrendolaxCore::DeleteCollection(const base::Context& ctx, int64_t id) {
  return areas_->collections().collections().DeleteCollection(ctx, id);
}
// The ids come as a span, so a vector or an array can be passed without a copy, but the caller
// must keep it alive and unchanged during the call. The single id names the collection and the
// span names the media, here and in RemoveFromCollection.
base::Result<> BrendolaxCore::AddToCollection(const base::Context& ctx, int64_t id,
                                              std::span<const int64_t> media_ids) {
  return areas_->collections().collections().AddToCollection(ctx, id, media_ids);
}
base::Result<> BrendolaxCore::RemoveFromCollection(const base::Context& ctx, int64_t id,
                                                   std::span<const int64_t> media_ids) {
  return areas_->collections().collections().RemoveFromCollection(ctx, id, media_ids);
}
base::Result<> BrendolaxCore::SetCollectionTitle(const base::Context& ctx, int64_t id,
                                                 const std::string& title) {
  return areas_->collections().collections().SetCollectionTitle(ctx, id, title);
}
// Both ids are int64_t, so the compiler accepts them in either order. The collection comes first:
// for collection 7 and media item 42 the call is SetCollectionCover(ctx, 7, 42).
base::Result<> BrendolaxCore::SetCollectionCover(const base::Context& ctx, int64_t id,
                                                 int64_t media_id) {
  return areas_->collections().collections().SetCollectionCover(ctx, id, media_id);
}
// Goes to folders() rather than collections(), yet answers with a sharing::Collection, so callers
// handle a new folder with the same type as a new collection. The string views need not end in a
// zero byte, so code that changes this must not treat their data as C strings.
base::Result<sharing::Collection> BrendolaxCore::CreateFolder(const base::Context& ctx,
                                                              std::string_view parent,
                                                              std::string_view name) {
  return areas_->collections().folders().CreateFolder(ctx, parent, name);
}
base::Result<sharing::FolderTreeItemList> BrendolaxCore::GetCollectionsAtPath(
    const base::Context& ctx, const std::string& path) {
  return areas_->collections().folders().GetCollectionsAtPath(ctx, path);
}
// The second string is a name, while MoveFolder takes a whole path in the same position. The types
// are equal, so mixing up the two calls compiles without a warning.
base::Result<> BrendolaxCore::RenameFolder(const base::Context& ctx, const std::string& folder_path,
                                           const std::string& new_name) {
  return areas_->collections().folders().RenameFolder(ctx, folder_path, new_name);
}
base::Result<> BrendolaxCore::MoveFolder(const base::Context& ctx, const std::string& old_path,
                                         const std::string& new_path) {
  return areas_->collections().folders().MoveFolder(ctx, old_path, new_path);
}
base::Result<> BrendolaxCore::DeleteFolder(const base::Context& ctx,
                                           const std::string& folder_path) {
  return areas_->collections().folders().DeleteFolder(ctx, folder_path);
}
// Works on a collection id but is served by folders(), because it changes a path, which is the
// folder side's concern. The other operations on a single collection go to collections().
base::Result<> BrendolaxCore::MoveCollection(const base::Context& ctx, int64_t id,
                                             const std::string& new_path) {
  return areas_->collections().folders().MoveCollection(ctx, id, new_path);
}

base::Result<sharing::Share> BrendolaxCore::OpenShare(const base::Context& ctx,
                                                      const std::string& link) {
  return areas_->share().shares().OpenShare(ctx, link);
}
base::Result<> BrendolaxCore::ReceiveShare(const base::Context& ctx, const std::string& link) {
  return areas_->share().shares().ReceiveShare(ctx, link);
}
// Asks the share area itself, one level above the shares() object that opens and receives single
// shares. GetShareableFile takes the same shorter route.
base::Result<> BrendolaxCore::SyncReceivedShares(const base::Context& ctx) {
  return areas_->share().SyncReceivedShares(ctx);
}
// The parameters come as a non-const reference, so the call may write to them. A caller who wants
// to reuse them for a second share should not assume that they still hold the first values.
base::Result<sharing::ShareResult> BrendolaxCore::CreateAdHocShareSync(
    const base::Context& ctx, sharing::ShareParameters& params) {
  return areas_->share().shares().CreateAdHocShareSync(ctx, params);
}
base::Result<sharing::ShareResult> BrendolaxCore::CreateCollectionShareSync(
    const base::Context& ctx, sharing::ShareCollectionParameters& params) {
  return areas_->share().shares().CreateCollectionShareSync(ctx, params);
}
// Returns nothing, so the callback is the way for the outcome to reach the caller, unlike the Sync
// form, which returns a ShareResult. Parameters and callback are shared pointers, so they can stay
// alive after this method has returned; both are moved on, and the facade keeps neither.
void BrendolaxCore::CreateAdHocShare(const base::Context& ctx,
                                     std::shared_ptr<sharing::ShareParameters> params,
                                     std::shared_ptr<sharing::ShareCallback> callback) {
  areas_->share().shares().CreateAdHocShare(ctx, std::move(params), std::move(callback));
}
void BrendolaxCore::CreateCollectionShare(
    const base::Context& ctx, std::shared_ptr<sharing::ShareCollectionParameters> params,
    std::shared_ptr<sharing::ShareCallback> callback) {
  areas_->share().shares().CreateCollectionShare(ctx, std::move(params), std::move(callback));
}
// Takes plain values in place of a parameter object, and no context, so the caller has no handle
// here for ending the call early. The ids travel together in one string. The lifetime is a count
// of minutes, so one day is 24 * 60 = 1440, whereas UpdateShare takes its end as a string.
base::Result<sharing::ShareResult> BrendolaxCore::CreateAdHocShareIOS(std::string password,
                                                                      std::string name,
                                                                      std::string id_list,
                                                                      int64_t valid_minutes,
                                                                      bool allow_uploads) {
  return areas_->share().shares().CreateAdHocShareIOS(
      std::move(password), std::move(name), std::move(id_list), valid_minutes, allow_uploads);
}
base::Result<std::vector<sharing::Share>> BrendolaxCore::GetCreatedShares(
    const base::Context& ctx) {
  return areas_->share().shares().GetCreatedShares(ctx);
}
base::Result<> BrendolaxCore::UpdateShare(const base::Context& ctx, const std::string& share_id,
                                          const std::string& valid_until, bool allow_uploads) {
  return areas_->share().shares().UpdateShare(ctx, share_id, valid_until, allow_uploads);
}
base::Result<> BrendolaxCore::DeleteShare(const base::Context& ctx, const std::string& share_id) {
  return areas_->share().shares().DeleteShare(ctx, share_id);
}
base::Result<sharing::ShareableFile> BrendolaxCore::GetShareableFile(
    int64_t media_id, std::string_view representation) {
  return areas_->share().GetShareableFile(media_id, representation);
}

base::Result<std::string> BrendolaxCore::FindExportPath(const base::Context& ctx,
                                                        const std::string& target, int64_t id) {
  return areas_->exporter().FindExportPath(ctx, target, id);
}
// Takes a type besides the media id, since the id alone does not say which sidecar is meant. Both
// are int64_t, so their order is not checked by the compiler: id first, then type.
base::Result<std::string> BrendolaxCore::FindSidecarExportPath(const base::Context& ctx,
                                                               const std::string& target,
                                                               int64_t id, int64_t type) {
  return areas_->exporter().FindSidecarExportPath(ctx, target, id, type);
}
base::Result<sharing::ExportRepost> BrendolaxCore::GetEstimatedExportSize(
    const base::Context& ctx) {
  return areas_->exporter().GetEstimatedExportSize(ctx);
}
// The answer has two layers. The Result can hold an error, and a Result without an error can still
// hold an empty optional, so a caller must check both before reading the report. ExportCtx drops
// the second layer and gives a report whenever it succeeds. The observer is passed by reference
// and must outlive its use by the export.
base::Result<std::optional<sharing::DownloadReport>> BrendolaxCore::Export(
    const base::Context& ctx, const std::string& target, AsyncTaskObserver& observer) {
  return areas_->exporter().Export(ctx, target, observer);
}
base::Result<sharing::DownloadReport> BrendolaxCore::ExportCtx(const base::Context& ctx,
                                                               const std::string& target,
                                                               AsyncTaskObserver& observer) {
  return areas_->exporter().ExportCtx(ctx, target, observer);
}
base::Result<> BrendolaxCore::RestoreCollections(const base::Context& ctx,
                                                 const std::string& target,
                                                 AsyncTaskObserver& observer) {
  return areas_->exporter().RestoreCollections(ctx, target, observer);
}
// Has the same signature as RestoreCollections but calls a different exporter method. Keep each
// name tied to its own counterpart, since a mix-up would compile.
base::Result<> BrendolaxCore::RestoreCollectionsCtx(const base::Context& ctx,
                                                    const std::string& target,
                                                    AsyncTaskObserver& observer) {
  return areas_->exporter().RestoreCollectionsCtx(ctx, target, observer);
}

base::Result<> BrendolaxCore::CacheAllReps(const base::Context& ctx, std::string_view rep,
                                           AsyncTaskObserver& observer) {
  return areas_->maintenance().CacheAllReps(ctx, rep, observer);
}
// Gives the names as one string, not as a list, while RunTask and RunTaskCtx take a single name;
// the caller has to pick one out first.
std::string BrendolaxCore::TaskNames() { return areas_->maintenance().TaskNames(); }
base::Result<> BrendolaxCore::RunTask(const base::Context& ctx, std::string_view name,
                                      AsyncTaskObserver& observer) {
  return areas_->maintenance().RunTask(ctx, name, observer);
}
// RunTask and RunTaskCtx take the same arguments and return the same type, so the choice between
// them rests on the method name alone.
base::Result<> BrendolaxCore::RunTaskCtx(const base::Context& ctx, std::string_view name,
                                         AsyncTaskObserver& observer) {
  return areas_->maintenance().RunTaskCtx(ctx, name, observer);
}

}  // namespace brendolax::facade
