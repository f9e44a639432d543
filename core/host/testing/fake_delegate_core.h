// The library screens' way into the core as a fake: every facade operation is written to
// calls() as a text such as "LikeItems [3,4]" and answers with what the test set, while
// the repository and the media cache are real ones the test fills.
//
//   FakeDelegateCore core(repo, cache.files(), log.logger());
//   core.Fail("TrashItems", "trash refused");
//   GridDelegate grid(fake, {});
//   EXPECT_FALSE(grid.TrashItems({3}));
//   EXPECT_THAT(core.calls().Calls(), ElementsAre("TrashItems [3]"));
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/host/delegate_core.h"
#include "core/viewmodels/screens/testing/call_log.h"

namespace brendolax::host::testing {

class FakeDelegateCore final : public DelegateCore {
 public:
  FakeDelegateCore(db::Repo& repo, std::shared_ptr<cache::Cache> cache, base::Logger logger)
      : repo_(repo), cache_(std::move(cache)), logger_(std::move(logger)) {}

  screens::testing::CallLog& calls() { return calls_; }
  // The operation answers with this error from now on.
  void Fail(std::string op, std::string error);
  // The operation throws from now on.
  void Throw(std::string op);
  // AddToBackup fails for this medium.
  void FailBackupOf(int64_t id);

  // What the reads answer; set before the calls.
  std::string backup_mode = "manual";
  std::map<int64_t, app::MediaItem> items;
  std::map<int64_t, MediumDetails> details;
  std::map<int64_t, std::vector<library::SearchLabel>> labels;
  std::map<int64_t, std::string> local_urls;
  std::map<int64_t, std::string> video_urls;
  sharing::FolderTreeItemList folder_items;
  int64_t next_collection_id = 100;
  std::vector<library::Filter> filters;
  std::vector<library::Filter> suggestions;
  std::vector<facade::SearchCategory> categories;
  std::vector<facade::SearchSample> samples;
  // Called by RunTask with the observer, in place of a task.
  std::function<base::Result<>(const base::Context&, app::AsyncTaskObserver&)> task;

  db::Repo& repo() override { return repo_; }
  cache::Cache& cache() override { return *cache_; }
  const base::Logger& logger() override { return logger_; }

  base::Result<> LikeItems(MediaIdSpan ids) override { return Call("LikeItems", Ids(ids)); }
  base::Result<> UnLikeItems(MediaIdSpan ids) override { return Call("UnLikeItems", Ids(ids)); }
  base::Result<> HideItems(MediaIdSpan ids) override { return Call("HideItems", Ids(ids)); }
  base::Result<> UnHideItems(MediaIdSpan ids) override { return Call("UnHideItems", Ids(ids)); }
  base::Result<> TrashItems(MediaIdSpan ids) override { return Call("TrashItems", Ids(ids)); }
  base::Result<> UnTrashItems(MediaIdSpan ids) override { return Call("UnTrashItems", Ids(ids)); }
  base::Result<> DeleteItem(int64_t id) override;
  base::Result<> UpdateMediaDescription(int64_t id, std::string_view text) override;
  base::Result<> UpdateMediaTimestamp(int64_t id, int64_t unix_seconds) override;
  base::Result<> UpdateMediaGPS(int64_t id, double latitude, double longitude) override;
  base::Result<> RemoveMediaGPS(int64_t id) override;

  std::optional<app::MediaItem> GetItem(int64_t id) override;
  bool ItemHasCollections(int64_t id) override;
  std::optional<MediumDetails> GetMetaData(int64_t id) override;
  base::Result<std::vector<library::SearchLabel>> GetSearchLabels(int64_t id) override;
  std::string ReceiveLocalUrl(const db::Medium& medium) override;
  base::Result<std::string> ReceiveLocalUrlAndClearStaleReference(
      const base::Context& ctx, const db::Medium& medium) override;
  std::string GetVideoUrl(int64_t id) override;
  void RequestCache(int64_t id, std::string_view rep, bool deferred) override;

  std::string GetBackupMode() override { return backup_mode; }
  base::Result<> AddToBackup(int64_t id) override;
  base::Result<> AddToBackupBulk(MediaIdSpan ids) override;
  void StartUploads() override { (void)Call("StartUploads", ""); }
  void StartGridRemoteSync() override { (void)Call("StartGridRemoteSync", ""); }

  base::Result<sharing::Collection> CreateCollection(const std::string& full_name) override;
  base::Result<> DeleteCollection(int64_t id) override;
  base::Result<> SetCollectionTitle(int64_t id, const std::string& title) override;
  base::Result<> SetCollectionCover(int64_t id, int64_t media_id) override;
  base::Result<> AddToCollection(int64_t id, MediaIdSpan ids) override;
  base::Result<> RemoveFromCollection(int64_t id, MediaIdSpan ids) override;
  base::Result<sharing::FolderTreeItemList> GetCollectionsAtPath(const std::string& path) override;
  base::Result<> CreateFolder(const std::string& parent, const std::string& name) override;
  base::Result<> DeleteFolder(const std::string& path) override;
  base::Result<> RenameFolder(const std::string& path, const std::string& name) override;
  base::Result<> MoveFolder(const std::string& path, const std::string& new_path) override;
  base::Result<> MoveCollection(int64_t id, const std::string& path) override;

  std::vector<library::Filter> GetSearchFilter() override;
  std::vector<library::Filter> GetSearchAutocomplete(const base::Context& ctx,
                                                     std::string_view text) override;
  base::Result<std::vector<facade::SearchCategory>> GetSearchCategories(
      const base::Context& ctx) override;
  base::Result<std::vector<facade::SearchSample>> GetSearchSamples(
      const base::Context& ctx, std::string_view category_id) override;
  base::Result<> MergePersons(const base::Context& ctx, MediaIdSpan person_ids) override;
  base::Result<> RenamePerson(const base::Context& ctx, int64_t person_id,
                              const std::string& name) override;
  base::Result<> RunTask(const base::Context& ctx, std::string_view name,
                         app::AsyncTaskObserver& observer) override;

  // "[1,2,3]"
  static std::string Ids(MediaIdSpan ids);

 private:
  // Records "<op> <args>" (or "<op>" without arguments) and answers as the test set.
  base::Result<> Call(std::string_view op, std::string_view args);

  db::Repo& repo_;
  std::shared_ptr<cache::Cache> cache_;
  base::Logger logger_;
  screens::testing::CallLog calls_;
  std::mutex mu_;  // guards the three below
  std::map<std::string, std::string, std::less<>> errors_;
  std::set<std::string, std::less<>> throwing_;
  std::set<int64_t> failing_backups_;
};

}  // namespace brendolax::host::testing
