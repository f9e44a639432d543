/*
 * Keeps one device's library in a folder and builds the repository, index and sync service over
 * it. Opening a folder without a database first copies in a template library, made under a lock
 * and shared by the whole process. What an open device holds sits in one struct behind open_,
 * which is null while the device is closed, so Open must succeed before the accessors, Push, Pull
 * or Sync are used.
 */
#include "core/sync/testing/sync_device.h"

#include <filesystem>
#include <mutex>

#include "core/api/testing/test_account.h"
#include "core/base/format.h"
#include "core/base/testing/temp_folder.h"
#include "core/cache/access_cache.h"
#include "core/cache/filesystem.h"
#include "core/db/queries/open.h"
#include "core/db/repo/secret_store.h"
#include "core/db/repo/setting_keys.h"
#include "core/search/date_indexer.h"
#include "core/search/index_service.h"

namespace brendolax::sync::testing {

namespace {

db::AccountSettings FakeAccount() {
  const api::testing::TestAccount& a = api::testing::TestAccount::Primary();
  db::AccountSettings settings;
  settings.account_id = a.id.String();
  settings.email = a.email;
  settings.api_key = "fake-api-key";
  settings.main_key = a.main_key;
  settings.index_key = a.index_key;
  settings.label_key = a.label_key;
  settings.default_collection_key = a.default_collection_key;
  settings.default_collection_id = a.default_collection_id.String();
  return settings;
}

// A library made, migrated and given the account once per process; every new library
// starts as a copy of its files, which costs far less than the migration.
base::Result<std::string> FreshLibrary(const base::Logger& logger) {
  static std::mutex mu;
  // Removed when the process ends.
  static std::unique_ptr<base::testing::TempFolder> folder;
  std::lock_guard lock(mu);
  if (folder) return folder->path();
  auto made = std::make_unique<base::testing::TempFolder>();
  const base::Context ctx = base::Context::Background();
  const std::string path = db::DefaultDatabase(made->path());
  db::Db db = BX_TRY(db::OpenDatabaseConnection(ctx, path, logger));
  BX_TRY(db.Migrate());
  {
    db::Repo repo(db, logger, db::LibrarySecretStore(path));
    BX_TRY(repo.SetAccount(ctx, FakeAccount()));
    BX_TRY(repo.SetFeatureEnabled(ctx, db::setting::kFaceSyncFlag, true));
    BX_TRY(repo.Close());
  }
  // Published last: after an error above, folder stays null and the next call starts again in a
  // new folder.
  folder = std::move(made);
  return folder->path();
}

}  // namespace

struct SyncDevice::Opened {
  // The pulls tell nobody: the tests read the library itself.
  class SilentCollections : public CollectionObserver {
   public:
    void OnCollectionCreated(int64_t) override {}
    void OnCollectionDeleted(int64_t) override {}
    void OnCollectionUpdated(int64_t) override {}
    void OnMediaAdded(int64_t, int64_t) override {}
    void OnMediaRemoved(int64_t, int64_t) override {}
  };

  explicit Opened(db::Db handle) : db(std::move(handle)) {}

  // Members are destroyed from the last to the first: the sync service goes before the index, and
  // the index, which is built on *repo rather than the shared pointer, before repo.
  db::Db db;
  std::shared_ptr<db::Repo> repo;
  std::shared_ptr<search::IndexService> index;
  std::unique_ptr<RemoteSyncService> sync;
  SilentCollections collections;
};

SyncDevice::SyncDevice(std::string folder, std::string base_url, base::Clock& clock,
                       base::Logger logger)
    : folder_(std::move(folder)),
      base_url_(std::move(base_url)),
      clock_(clock),
      logger_(std::move(logger)) {}

SyncDevice::~SyncDevice() { Close(); }

base::Result<> SyncDevice::Open() {
  const base::Context ctx = base::Context::Background();
  const std::string path = db::DefaultDatabase(folder_);
  if (!std::filesystem::exists(path)) {
    const std::string fresh = BX_TRY(FreshLibrary(logger_));
    std::error_code failed;
    // The whole folder is copied, not the database alone, because the secret file lies beside it.
    // The error_code overload reports a failure instead of throwing.
    std::filesystem::copy(fresh, folder_, std::filesystem::copy_options::recursive, failed);
    if (failed) return base::Errorf("failed to copy a fresh library: %s", failed.message());
  }
  db::Db db = BX_TRY(db::OpenDatabaseConnection(ctx, path, logger_));
  BX_TRY(db.Migrate());
  auto opened = std::make_unique<Opened>(db);
  opened->repo =
      std::make_shared<db::Repo>(std::move(db), logger_, db::LibrarySecretStore(path), clock_);
  db::Repo& repo = *opened->repo;
  auto files = BX_TRY(cache::NewFileSystemCache(folder_ + "/cache"));
  opened->index = std::make_shared<search::IndexService>(
      repo, logger_, translations_,
      std::vector<std::shared_ptr<search::Indexer>>{std::make_shared<search::DateIndexer>()}, 1);
  opened->sync = std::make_unique<RemoteSyncService>(
      SyncServices{std::make_shared<api::ApiClient>(base_url_, "agent", logger_), opened->repo,
                   logger_, cache::NewAccessCache(opened->repo, files, logger_), opened->index});
  // An early return above leaves open_ as it was and destroys what was built so far.
  open_ = std::move(opened);
  return base::Ok();
}

void SyncDevice::Close() {
  if (!open_) return;
  // This copy keeps the repository alive through the reset, so it is closed only after the
  // services over it are gone. A second Close finds open_ null and returns.
  std::shared_ptr<db::Repo> repo = open_->repo;
  open_.reset();
  (void)repo->Close();
}

db::Repo& SyncDevice::repo() { return *open_->repo; }
// A copy of this pointer keeps the Repo object alive after Close, but as a closed one.
const std::shared_ptr<db::Repo>& SyncDevice::shared_repo() { return open_->repo; }
RemoteSyncService& SyncDevice::sync() { return *open_->sync; }
const db::Db& SyncDevice::db() const { return open_->db; }

base::Result<> SyncDevice::Push(const base::Context& ctx) {
  return open_->sync->SyncLocalChanges(ctx, nullptr, nullptr, /*initial=*/false);
}

base::Result<> SyncDevice::Pull(const base::Context& ctx) {
  BX_TRY(open_->sync->SyncRemoteChanges(ctx, nullptr, open_->collections, nullptr));
  return base::Ok();
}

base::Result<> SyncDevice::Sync(const base::Context& ctx) {
  base::Result<> pushed = Push(ctx);
  // Once the context has ended there is no pull, and the push's result stands, even a success.
  if (ctx.Err()) return pushed;
  base::Result<> pulled = Pull(ctx);
  // A failed push followed by a good pull gives the push's error, and so do two failures; the
  // pull's error shows only after a good push.
  return pushed ? pulled : pushed;
}

}  // namespace brendolax::sync::testing
