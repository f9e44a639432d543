// What the library screens' delegates ask of the core, answered by one facade
// and its areas.
#pragma once

#include <string_view>

#include "core/facade/brendolax_core.h"
#include "core/host/delegate_core.h"

namespace brendolax::host {

// Adapts one facade to the DelegateCore interface that GridDelegate and the other delegates work
// against. Methods whose arguments and results already fit forward inline; those that convert
// data, choose between two calls or add a context are defined in the source file. It keeps no
// library data of its own, so several adapters over one facade see the same library, which the
// tests rely on when they build a second one beside the installed delegates.
class FacadeDelegateCore final : public DelegateCore {
 public:
  // The facade must outlive this object.
  explicit FacadeDelegateCore(facade::BrendolaxCore &facade)
      : facade_(facade), sources_(facade.Sources()) {}

  // Works although sources_ is const, because the struct holds references and constness does not
  // reach through them. The returned references are good for as long as the facade's own objects.
  db::Repo &repo() override { return sources_.repo; }
  cache::Cache &cache() override { return sources_.cache; }
  const base::Logger &logger() override { return sources_.logger; }

  // The item actions pass the span on without copying the ids, so the caller's storage has to last
  // until the call returns. The facade's error comes back unchanged.
  base::Result<> LikeItems(MediaIdSpan ids) override { return facade_.LikeItems(ids); }
  base::Result<> UnLikeItems(MediaIdSpan ids) override { return facade_.UnLikeItems(ids); }
  base::Result<> HideItems(MediaIdSpan ids) override { return facade_.HideItems(ids); }
  base::Result<> UnHideItems(MediaIdSpan ids) override { return facade_.UnHideItems(ids); }
  base::Result<> TrashItems(MediaIdSpan ids) override { return facade_.TrashItems(ids); }
  base::Result<> UnTrashItems(MediaIdSpan ids) override { return facade_.UnTrashItems(ids); }
  base::Result<> DeleteItem(int64_t id) override { return facade_.DeleteItem(id); }
  base::Result<> UpdateMediaDescription(int64_t id, std::string_view text) override {
    return facade_.UpdateMediaDescription(id, text);
  }
  base::Result<> UpdateMediaTimestamp(int64_t id, int64_t unix_seconds) override {
    return facade_.UpdateMediaTimestamp(id, unix_seconds);
  }
  // Both coordinates are doubles, so swapped arguments would compile; latitude comes first here
  // and in MediumDetails::gps. No range is checked at this level.
  base::Result<> UpdateMediaGPS(int64_t id, double latitude, double longitude) override {
    return facade_.UpdateMediaGPS(id, latitude, longitude);
  }
  base::Result<> RemoveMediaGPS(int64_t id) override { return facade_.RemoveMediaGPS(id); }

  std::optional<app::MediaItem> GetItem(int64_t id) override { return facade_.GetItem(id); }
  bool ItemHasCollections(int64_t id) override { return facade_.ItemHasCollections(id); }
  std::optional<MediumDetails> GetMetaData(int64_t id) override;
  base::Result<std::vector<library::SearchLabel>> GetSearchLabels(int64_t id) override {
    return facade_.GetSearchLabels(id);
  }
  // An empty string means there is no local file to show: GridDelegate then falls back to a cached
  // picture or the video URL.
  std::string ReceiveLocalUrl(const db::Medium &medium) override {
    return facade_.ReceiveLocalUrl(medium);
  }
  // Unlike ReceiveLocalUrl this one may write to the store, hence the context and the Result.
  base::Result<std::string> ReceiveLocalUrlAndClearStaleReference(
      const base::Context &ctx, const db::Medium &medium) override;
  std::string GetVideoUrl(int64_t id) override { return facade_.GetVideoUrl(id); }
  void RequestCache(int64_t id, std::string_view rep, bool deferred) override;

  // Read from the settings at each call, so a changed mode counts from the next question on.
  std::string GetBackupMode() override { return facade_.Settings().GetBackupMode(); }
  // Adding a medium and starting the work are separate calls. GridDelegate follows the bulk form
  // with StartUploads and the single form with StartGridRemoteSync.
  base::Result<> AddToBackup(int64_t id) override { return facade_.AddToBackup(id); }
  base::Result<> AddToBackupBulk(MediaIdSpan ids) override;
  void StartUploads() override { facade_.StartUploads(); }
  void StartGridRemoteSync() override { facade_.StartGridRemoteSync(); }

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

  std::vector<library::Filter> GetSearchFilter() override { return facade_.GetSearchFilter(); }
  // Returns a plain list, so a caller cannot tell a failed lookup from one without matches.
  std::vector<library::Filter> GetSearchAutocomplete(const base::Context &ctx,
                                                     std::string_view text) override {
    return facade_.GetSearchAutocomplete(ctx, text);
  }
  base::Result<std::vector<facade::SearchCategory>> GetSearchCategories(
      const base::Context &ctx) override;
  base::Result<std::vector<facade::SearchSample>> GetSearchSamples(
      const base::Context &ctx, std::string_view category_id) override;
  // The order of the ids does not decide who remains: the test selects the unnamed person first
  // and the named one still survives.
  base::Result<> MergePersons(const base::Context &ctx, MediaIdSpan person_ids) override {
    return facade_.ScreenMergePersons(ctx, person_ids);
  }
  base::Result<> RenamePerson(const base::Context &ctx, int64_t person_id,
                              const std::string &name) override {
    return facade_.ScreenRenamePerson(ctx, person_id, name);
  }
  base::Result<> RunTask(const base::Context &ctx, std::string_view name,
                         app::AsyncTaskObserver &observer) override {
    return facade_.RunTask(ctx, name, observer);
  }

 private:
  // Not owned. A shared_ptr to this adapter keeps the adapter alive, but not the facade behind it.
  facade::BrendolaxCore &facade_;
  // Taken once in the constructor, so repo(), cache() and logger() need no further call to the
  // facade.
  const facade::ScreenSources sources_;
};

}  // namespace brendolax::host
