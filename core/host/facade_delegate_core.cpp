#include "core/host/facade_delegate_core.h"

#include <memory>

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

facade::SearchSample ShellSample(const library::SearchSample &s) {
  return {.id = s.id,
          .name = s.name,
          .item_count = s.item_count,
          .thumb_file = s.thumb_file,
          .media_id = s.media_id,
          .query = s.query};
}

std::vector<facade::SearchSample> ShellSamples(const std::vector<library::SearchSample> &found) {
  std::vector<facade::SearchSample> samples;
  samples.reserve(found.size());
  for (const library::SearchSample &s : found) samples.push_back(ShellSample(s));
  return samples;
}

}  // namespace

std::optional<MediumDetails> FacadeDelegateCore::GetMetaData(int64_t id) {
  const std::optional<library::MediaMetaData> found = library().details().GetMetaData(id);
  if (!found) return std::nullopt;
  MediumDetails details{.size_human = found->size_human,
                        .name = found->name,
                        .dimensions = found->dimensions,
                        .date = found->date,
                        .week_day = found->week_day,
                        .time = found->time,
                        .time_zone = found->time_zone,
                        .camera = found->camera,
                        .capture_details = found->capture_details,
                        .description = found->description};
  if (found->gps_coordinates) {
    details.gps = {found->gps_coordinates->lat, found->gps_coordinates->lng};
  }
  return details;
}

base::Result<std::string> FacadeDelegateCore::ReceiveLocalUrlAndClearStaleReference(
    const base::Context &ctx, const db::Medium &medium) {
  // The caller's row stays as read: only the store forgets the reference.
  db::Medium row = medium;
  return library().addresses().ReceiveLocalUrlAndClearStaleReference(ctx, &row);
}

base::Result<std::vector<facade::SearchCategory>> FacadeDelegateCore::GetSearchCategories(
    const base::Context &ctx) {
  const std::vector<library::SearchCategory> found =
      BX_TRY(library().search_categories().Categories(ctx));
  std::vector<facade::SearchCategory> categories;
  categories.reserve(found.size());
  for (const library::SearchCategory &c : found) {
    categories.push_back({.id = c.id,
                          .name = c.name,
                          .search_samples = std::make_shared<const facade::SearchSampleList>(
                              ShellSamples(c.samples))});
  }
  return categories;
}

base::Result<std::vector<facade::SearchSample>> FacadeDelegateCore::GetSearchSamples(
    const base::Context &ctx, std::string_view category_id) {
  return ShellSamples(BX_TRY(library().search_categories().Samples(ctx, category_id)));
}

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
