// The library's parts over a fresh repository, for its tests: an observer hub
// whose grid and collection observers write every call into calls(), a
// thumbnail cache in a temporary folder, a search service without indexers, a
// service client aimed at a fake of the service, and sync requests that are
// counted.
//
//   testing::LibraryFixture f;
//   f.LogIn();
//   const int64_t id = f.Add({.state = 1});
//   MediaActions actions(f.parts());
//   ASSERT_TRUE(actions.LikeItem(id));
//   EXPECT_THAT(f.calls().Take(), ElementsAre("grid MediaLikeChanged 1 true"));
//   EXPECT_EQ(f.Syncs(), 1);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/api/api_client.h"
#include "core/api/testing/fake_service.h"
#include "core/app/observer_hub.h"
#include "core/app/testing/recording_observers.h"
#include "core/base/testing/log_capture.h"
#include "core/base/testing/temp_folder.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/crash/crash_handler.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/i18n/translations.h"
#include "core/library/library_services.h"
#include "core/search/index_service.h"
#include "core/search/search_service.h"
#include "core/utils/run/task_group.h"

namespace brendolax::library::testing {

// The account the fixture logs in, and another that shares media with it.
inline constexpr int64_t kAccountId = 7;
inline constexpr int64_t kOtherAccountId = 8;

class LibraryFixture {
 public:
  LibraryFixture();
  ~LibraryFixture();

  LibraryServices parts();
  db::Repo &repo() { return db_.repo(); }
  db::testing::RepoFixture &db() { return db_; }
  i18n::Translations &translations() { return *translations_; }
  app::testing::CallLog &calls() { return calls_; }
  const base::LogCapture &log() const { return log_; }
  cache::FileSystemCache &cache() { return *cache_.files(); }
  api::testing::FakeService &service() { return service_; }

  // Stores the settings of a logged-in account kAccountId, and both accounts as
  // users.
  void LogIn();
  // Stores the row as given (file name "m<id>.jpg" when it has none); its id.
  int64_t Add(db::Medium m);
  db::Medium Stored(int64_t id) const { return db_.library().Stored(id); }
  // The sync requests so far, once the background ones have run.
  int Syncs();
  // Media taken off the upload queue's screen.
  const std::vector<int64_t> &removed_from_queue() const { return removed_; }

 private:
  db::testing::RepoFixture db_;
  base::LogCapture log_;
  base::testing::TempFolder crash_dir_;
  cache::testing::TempCacheDir cache_;
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  std::unique_ptr<crash::CrashHandler> crash_;
  app::testing::CallLog calls_;
  std::unique_ptr<app::ObserverHub> hub_;
  std::unique_ptr<search::IndexService> index_;
  std::unique_ptr<search::SearchService> search_;
  api::testing::FakeService service_;
  std::unique_ptr<api::ApiClient> api_;
  std::atomic<int> syncs_ = 0;
  std::vector<int64_t> removed_;
  utils::TaskGroup tasks_;
};

}  // namespace brendolax::library::testing
