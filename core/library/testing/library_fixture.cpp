/*
 * Sets up the services that library code needs and hands them out as one bundle through parts().
 * The constructor builds the hub, index, search service and client over the fixture's own members.
 * The callbacks in the bundle capture the fixture, so it must outlive whatever was built from
 * parts(). LogIn and Add fill the repository, and Syncs reads the counter that the start_sync
 * callback raises.
 */
#include "core/library/testing/library_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "core/db/repo/setting_keys.h"

namespace brendolax::library::testing {

// crash_ is made in the initializer list because the hub, built in the body, already needs it.
LibraryFixture::LibraryFixture()
    : crash_(crash::NewCrashHandler(crash_dir_.path(), "", "1.0", "test device",
                                    {.logger = log_.logger()})
                 .value()) {
  // The repository belongs to the fixture; the hub only borrows it.
  hub_ =
      std::make_unique<app::ObserverHub>(std::shared_ptr<db::Repo>(&db_.repo(), [](db::Repo *) {}),
                                         *translations_, *crash_, log_.logger());
  hub_->RegisterGridObserver(std::make_shared<app::testing::RecordingGridObserver>("grid", calls_));
  hub_->RegisterCollectionObserver(
      std::make_shared<app::testing::RecordingCollectionObserver>("albums", calls_));
  // index_ has to exist before search_, whose construction dereferences it.
  index_ =
      std::make_unique<search::IndexService>(db_.repo(), log_.logger(), *translations_,
                                             std::vector<std::shared_ptr<search::Indexer>>{}, 1);
  search_ = std::make_unique<search::SearchService>(db_.repo(), log_.logger(), *index_);
  api_ = std::make_unique<api::ApiClient>(service_.BaseUrl(), "test agent", log_.logger());
}

// Closes the task group while the members that its tasks may use still exist.
LibraryFixture::~LibraryFixture() { tasks_.Close(); }

LibraryServices LibraryFixture::parts() {
  return LibraryServices{
      .repo = db_.repo(),
      .translations = *translations_,
      .hub = *hub_,
      .cache = *cache_.files(),
      .search = *search_,
      .api = *api_,
      .crash = *crash_,
      .logger = log_.logger(),
      .start_sync = [this] { ++syncs_; },
      .go =
          [this](std::function<void()> f) {
            // The function takes no arguments, so the group's context is dropped and code started
            // through `go` does not see it.
            return tasks_.Go([f = std::move(f)](const base::Context &) { f(); });
          },
      .remove_from_upload_queue = [this](int64_t id) { removed_.push_back(id); },
  };
}

void LibraryFixture::LogIn() {
  const base::Context ctx = base::Context::Background();
  // Each value is written as a std::string so that the pairs share one type; otherwise the braced
  // list could not be deduced.
  for (auto [key, value] : {std::pair{db::setting::kEmail, std::string("a@example.org")},
                            std::pair{db::setting::kAccountId, std::to_string(kAccountId)},
                            std::pair{db::setting::kDefaultCollectionId, std::string("99")},
                            std::pair{db::setting::kDefaultCollectionKey, std::string("a2V5")}}) {
    EXPECT_TRUE(db_.repo().SetSetting(ctx, key, value));
  }
  EXPECT_TRUE(db_.repo().InsertUser(ctx, kAccountId, "Me", "Myself"));
  EXPECT_TRUE(db_.repo().InsertUser(ctx, kOtherAccountId, "Ada", "Lovelace"));
}

int64_t LibraryFixture::Add(db::Medium m) {
  const int64_t id = db_.library().Insert(m);
  // The default name contains the row id, which is known only after the insert, so it is set by a
  // second statement: row 5 becomes "m5.jpg".
  if (m.file_name.empty())
    db_.Exec("UPDATE media SET file_name = 'm" + std::to_string(id) +
             ".jpg' WHERE id = " + std::to_string(id));
  return id;
}

int LibraryFixture::Syncs() {
  // Requests can come from background tasks, so reading the counter before they finish could miss
  // some.
  tasks_.Wait();
  return syncs_;
}

}  // namespace brendolax::library::testing
