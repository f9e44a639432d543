#include "core/host/facade_delegate_core.h"

namespace brendolax::host {
namespace {

base::Context DelegateContext() { return base::Context::Background(); }

// The cache worker's name of a representation the screens ask for by its
// display name.
std::string CacheRepresentation(std::string_view rep) {
  if (rep == "thumb_square") return "150sq";
  if (rep == "large") return "1920le";
  return std::string(rep);
}

}  // namespace

void FacadeDelegateCore::RequestCache(int64_t id, std::string_view rep, bool deferred) {
  app::Core &core = facade_.core();
  if (deferred) {
    core.RequestCacheDeferred(id, CacheRepresentation(rep));
  } else {
    core.RequestCache(id, CacheRepresentation(rep));
  }
}

base::Result<> FacadeDelegateCore::AddToBackupBulk(MediaIdSpan ids) {
  return facade_.AddToBackupBulk(facade::VectorIDList({ids.begin(), ids.end()}));
}

void FacadeDelegateCore::StartUploads() {
  app::Core &core = facade_.core();
  core.task(app::Run::kUpload).Start(core.background());
}

void FacadeDelegateCore::StartGridRemoteSync() {
  app::Core &core = facade_.core();
  core.task(app::Run::kGridRemoteSync).Start(core.background());
}

base::Result<sharing::Collection> FacadeDelegateCore::CreateCollection(
    const std::string &full_name) {
  return collections().CreateCollection(DelegateContext(), full_name);
}

base::Result<> FacadeDelegateCore::DeleteCollection(int64_t id) {
  return collections().DeleteCollection(DelegateContext(), id);
}

base::Result<> FacadeDelegateCore::SetCollectionTitle(int64_t id, const std::string &title) {
  return collections().SetCollectionTitle(DelegateContext(), id, title);
}

base::Result<> FacadeDelegateCore::SetCollectionCover(int64_t id, int64_t media_id) {
  return collections().SetCollectionCover(DelegateContext(), id, media_id);
}

base::Result<> FacadeDelegateCore::AddToCollection(int64_t id, MediaIdSpan ids) {
  return collections().AddToCollection(DelegateContext(), id, ids);
}

base::Result<> FacadeDelegateCore::RemoveFromCollection(int64_t id, MediaIdSpan ids) {
  return collections().RemoveFromCollection(DelegateContext(), id, ids);
}

base::Result<sharing::FolderTreeItemList> FacadeDelegateCore::GetCollectionsAtPath(
    const std::string &path) {
  return folders().GetCollectionsAtPath(DelegateContext(), path);
}

base::Result<> FacadeDelegateCore::CreateFolder(const std::string &parent,
                                                const std::string &name) {
  BX_TRY(folders().CreateFolder(DelegateContext(), parent, name));
  return base::Ok();
}

base::Result<> FacadeDelegateCore::DeleteFolder(const std::string &path) {
  return folders().DeleteFolder(DelegateContext(), path);
}

base::Result<> FacadeDelegateCore::RenameFolder(const std::string &path, const std::string &name) {
  return folders().RenameFolder(DelegateContext(), path, name);
}

base::Result<> FacadeDelegateCore::MoveFolder(const std::string &path,
                                              const std::string &new_path) {
  return folders().MoveFolder(DelegateContext(), path, new_path);
}

base::Result<> FacadeDelegateCore::MoveCollection(int64_t id, const std::string &path) {
  return folders().MoveCollection(DelegateContext(), id, path);
}

}  // namespace brendolax::host
