// What the library screens' delegates ask of the core, answered by one facade
// and its areas.
#pragma once

#include <string_view>

#include "core/facade/brendolax_core.h"
#include "core/host/delegate_core.h"

namespace brendolax::host {

class FacadeDelegateCore final : public DelegateCore {
 public:
  // The facade must outlive this object.
  explicit FacadeDelegateCore(facade::BrendolaxCore &facade) : facade_(facade) {}

  db::Repo &repo() override { return *facade_.core().repo(); }
  cache::Cache &cache() override { return *facade_.core().cache(); }
  const base::Logger &logger() override { return facade_.core().logger(); }

  base::Result<> LikeItems(MediaIdSpan ids) override { return actions().LikeItems(ids); }
  base::Result<> UnLikeItems(MediaIdSpan ids) override { return actions().UnLikeItems(ids); }
  base::Result<> HideItems(MediaIdSpan ids) override { return actions().HideItems(ids); }
  base::Result<> UnHideItems(MediaIdSpan ids) override { return actions().UnHideItems(ids); }
  base::Result<> TrashItems(MediaIdSpan ids) override { return actions().TrashItems(ids); }
  base::Result<> UnTrashItems(MediaIdSpan ids) override { return actions().UnTrashItems(ids); }
  base::Result<> DeleteItem(int64_t id) override { return actions().DeleteItem(id); }
  base::Result<> UpdateMediaDescription(int64_t id, std::string_view text) override {
    return library().edits().UpdateMediaDescription(id, text);
  }
  base::Result<> UpdateMediaTimestamp(int64_t id, int64_t unix_seconds) override {
    return library().edits().UpdateMediaTimestamp(id, unix_seconds);
  }
  base::Result<> UpdateMediaGPS(int64_t id, double latitude, double longitude) override {
    return library().edits().UpdateMediaGPS(id, latitude, longitude);
  }
  base::Result<> RemoveMediaGPS(int64_t id) override {
    return library().edits().RemoveMediaGPS(id);
  }

  std::optional<app::MediaItem> GetItem(int64_t id) override {
    return library().reads().GetItem(id);
  }
  bool ItemHasCollections(int64_t id) override { return library().reads().ItemHasCollections(id); }
  std::optional<MediumDetails> GetMetaData(int64_t id) override;
  base::Result<std::vector<library::SearchLabel>> GetSearchLabels(int64_t id) override {
    return library().filters().GetSearchLabels(id);
  }
  std::string ReceiveLocalUrl(const db::Medium &medium) override {
    return library().addresses().ReceiveLocalUrl(medium);
  }
  base::Result<std::string> ReceiveLocalUrlAndClearStaleReference(
      const base::Context &ctx, const db::Medium &medium) override;
  std::string GetVideoUrl(int64_t id) override { return library().addresses().GetVideoUrl(id); }
  void RequestCache(int64_t id, std::string_view rep, bool deferred) override;

  std::string GetBackupMode() override { return facade_.Settings().GetBackupMode(); }
  base::Result<> AddToBackup(int64_t id) override { return facade_.AddToBackup(id); }
  base::Result<> AddToBackupBulk(MediaIdSpan ids) override;
  void StartUploads() override;
  void StartGridRemoteSync() override;

  base::Result<sharing::Collection> CreateCollection(const std::string &full_name) override;
  base::Result<> DeleteCollection(int64_t id) override;
  base::Result<> SetCollectionTitle(int64_t id, const std::string &title) override;
  base::Result<> SetCollectionCover(int64_t id, int64_t media_id) override;
  base::Result<> AddToCollection(int64_t id, MediaIdSpan ids) override;
  base::Result<> RemoveFromCollection(int64_t id, MediaIdSpan ids) override;
  base::Result<sharing::FolderTreeItemList> GetCollectionsAtPath(const std::string &path) override;
  base::Result<> CreateFolder(const std::string &parent, const std::string &name) override;
  base::Result<> DeleteFolder(const std::string &path) override;
  base::Result<> RenameFolder(const std::string &path, const std::string &name) override;
  base::Result<> MoveFolder(const std::string &path, const std::string &new_path) override;
  base::Result<> MoveCollection(int64_t id, const std::string &path) override;

  std::vector<library::Filter> GetSearchFilter() override {
    return library().filters().GetSearchFilter();
  }
  std::vector<library::Filter> GetSearchAutocomplete(const base::Context &ctx,
                                                     std::string_view text) override {
    return library().filters().GetSearchAutocomplete(ctx, text);
  }
  base::Result<std::vector<facade::SearchCategory>> GetSearchCategories(
      const base::Context &ctx) override;
  base::Result<std::vector<facade::SearchSample>> GetSearchSamples(
      const base::Context &ctx, std::string_view category_id) override;
  base::Result<> MergePersons(const base::Context &ctx, MediaIdSpan person_ids) override {
    return library().persons().Merge(ctx, person_ids);
  }
  base::Result<> RenamePerson(const base::Context &ctx, int64_t person_id,
                              const std::string &name) override {
    return library().persons().Rename(ctx, person_id, name);
  }
  base::Result<> RunTask(const base::Context &ctx, std::string_view name,
                         app::AsyncTaskObserver &observer) override {
    return facade_.areas().maintenance().RunTask(ctx, name, observer);
  }

 private:
  facade::LibraryArea &library() { return facade_.areas().library(); }
  library::MediaActions &actions() { return library().actions(); }
  const sharing::Collections &collections() { return facade_.areas().collections().collections(); }
  const sharing::FolderTree &folders() { return facade_.areas().collections().folders(); }

  facade::BrendolaxCore &facade_;
};

}  // namespace brendolax::host
