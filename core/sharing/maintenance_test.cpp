/*
 * Runs maintenance tasks by name through RunTaskCtx against a media fixture with a repo, an access
 * cache and a fake service, then checks what each task leaves behind. Run builds a fresh
 * Maintenance from the current services_, so a test that needs another service replaces it before
 * calling Run. The stub services append to steps_ and the observer records into progress_.calls.
 * Both grow over several runs within one test, so a test clears steps_ before it checks a second
 * run.
 */
#include "core/sharing/maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/format.h"
#include "core/base/testing/temp_folder.h"
#include "core/cache/key.h"
#include "core/library/testing/media_fixture.h"
#include "core/sharing/testing/task_names.h"
#include "core/sharing/testing/task_progress.h"

namespace brendolax::sharing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Adds 1 for a regular file and 0 for anything else directly inside `dir`. Subfolders are neither
// counted nor entered.
size_t CrashEventCount(const std::string &dir) {
  size_t n = 0;
  for (const auto &entry : fs::directory_iterator(dir)) n += entry.is_regular_file();
  return n;
}

class MaintenanceTest : public ::testing::Test {
 protected:
  MaintenanceTest()
      : crash_(crash::NewCrashHandler(crash_dir_.path(), "", "1.0", "test device").value()) {
    // The stubs capture the fixture, not a Maintenance, so steps_ still collects their calls when
    // services_ is copied into the object under test.
    services_.invalidate_search_samples = [this](std::string_view reason) {
      steps_.push_back("invalidate " + std::string(reason));
    };
    services_.reindex_label_type = [this](const base::Context &, int64_t type,
                                          app::AsyncTaskObserver &) -> base::Result<> {
      steps_.push_back(base::Sprintf("reindex %d", type));
      return base::Ok();
    };
  }

  // Passes services_ by value, so the returned object keeps the services as they were at this call
  // and later changes to services_ do not reach it.
  Maintenance Tasks() {
    return Maintenance(f_.repo(), f_.access_cache(), f_.parts().api, *crash_, cache_dir_.path(),
                       f_.log().logger(), services_);
  }
  base::Result<> Run(std::string_view name, const base::Context &ctx = base::Context()) {
    return Tasks().RunTaskCtx(ctx, name, progress_);
  }

  library::testing::MediaFixture f_;
  base::testing::TempFolder crash_dir_;
  base::testing::TempFolder cache_dir_;
  // Declared after crash_dir_ because members are built in declaration order and the handler is
  // created from that folder's path.
  std::unique_ptr<crash::CrashHandler> crash_;
  MaintenanceServices services_;
  testing::TaskProgress progress_;
  std::vector<std::string> steps_;
};

TEST_F(MaintenanceTest, NamesInOrderAndOnlyExactNamesRun) {
  std::vector<std::string> got;
  std::string names = Tasks().TaskNames();
  for (size_t at; (at = names.find(',')) != std::string::npos; names.erase(0, at + 1))
    got.push_back(names.substr(0, at));
  // The loop stops when no comma is left, so the last name has to be added here.
  got.push_back(names);
  EXPECT_THAT(got, ElementsAreArray(testing::kTaskNames));

  // Near misses of "Count 100": other case, nothing, a doubled space and a leading space. They
  // show that the lookup neither trims nor folds case.
  for (std::string_view name : {"count 100", "", "Count  100", " Count 100"}) {
    auto ran = Run(name);
    ASSERT_FALSE(ran) << name;
    EXPECT_EQ(ran.error().Message(), "invalid task name");
  }
  EXPECT_THAT(progress_.calls, IsEmpty());
}

TEST_F(MaintenanceTest, CountStopsAtOnceWhenCancelled) {
  auto [ctx, cancel] = base::WithCancel(base::Context());
  int waits = 0;
  // The fourth wait cancels the context and reports it as ended. Three waits have passed by then,
  // so the counts 0, 1 and 2 are reported and 3 is not: the task waits before each report.
  services_.wait = [&, cancel = cancel](const base::Context &c, base::Duration) {
    if (++waits == 4) cancel();
    return c.Done();
  };
  auto counted = Run("Count 100", ctx);
  ASSERT_FALSE(counted);
  EXPECT_TRUE(counted.error().Is(base::ErrCanceled()));
  EXPECT_THAT(progress_.calls,
              ElementsAre("total 100", "finished 0", "message Counting 0", "finished 1",
                          "message Counting 1", "finished 2", "message Counting 2"));
}

TEST_F(MaintenanceTest, CursorsAreEmptied) {
  const base::Context ctx;
  // Seeds the remote cursors as well, so that the local reset can be shown to leave
  // remoteMediaCursor at "c42".
  for (std::string_view key : {"localMediaCursor", "remoteCollectionCursor", "remoteMediaCursor",
                               "remoteSearchLabelCursor", "remoteCollectionMediaCursor"})
    ASSERT_TRUE(f_.repo().SetSetting(ctx, key, "c42"));
  ASSERT_TRUE(Run("Reset Local Cursor"));
  EXPECT_EQ(f_.repo().GetSetting(ctx, "localMediaCursor"), "");
  EXPECT_EQ(f_.repo().GetSetting(ctx, "remoteMediaCursor"), "c42");
  ASSERT_TRUE(Run("Reset Remote Cursor"));
  for (std::string_view key : {"remoteCollectionCursor", "remoteMediaCursor",
                               "remoteSearchLabelCursor", "remoteCollectionMediaCursor"})
    EXPECT_EQ(f_.repo().GetSetting(ctx, key), "") << key;
}

TEST_F(MaintenanceTest, ClearingTheCacheKeepsSquareThumbnails) {
  const cache::Key square = cache::NewPhotoRepKey("150sq", 1);
  ASSERT_TRUE(cache::PutByteSlice(f_.access_cache(), crypto::AsBytes("sq"), square));
  ASSERT_TRUE(Run("Clear media cache"));
  EXPECT_TRUE(f_.access_cache().Has(square));
}

TEST_F(MaintenanceTest, PurgeRemovesRepresentationFoldersAndNeverFails) {
  // These three go straight into the folder handed to Maintenance, while the 1920le entry goes in
  // through the access cache. The purge has to reach both places and still leave "face" alone.
  cache_dir_.Write("250h/1", "x");
  cache_dir_.Write("chunk/a/b", "x");
  cache_dir_.Write("face/9", "kept");
  ASSERT_TRUE(cache::PutByteSlice(f_.access_cache(), crypto::AsBytes("big"),
                                  cache::NewPhotoRepKey("1920le", 3)));
  ASSERT_TRUE(Run("Purge cache"));
  EXPECT_FALSE(fs::exists(cache_dir_.Join("250h")));
  EXPECT_FALSE(fs::exists(cache_dir_.Join("chunk")));
  EXPECT_TRUE(fs::exists(cache_dir_.Join("face/9")));
  EXPECT_FALSE(f_.access_cache().Has(cache::NewPhotoRepKey("1920le", 3)));
}

TEST_F(MaintenanceTest, FaceDataRemovedOnTheServiceThenLocally) {
  f_.service().SetReply("DELETE", "/api/v1/search-label", api::testing::FakeReply{204, ""});
  f_.service().SetReply("DELETE", "/api/v1/search-label/purge", api::testing::FakeReply{204, ""});
  cache_dir_.Write("face/9", "crop");
  cache_dir_.Write("clusters/1", "c");
  ASSERT_TRUE(Run("Remove all Face Data"));
  std::vector<std::string> deletes;
  for (const auto &r : f_.service().Requests())
    if (r.method == "DELETE") deletes.push_back(r.path);
  // The order matters here: the labels are deleted first and the purge of deleted ones follows.
  EXPECT_THAT(deletes, ElementsAre("/api/v1/search-label", "/api/v1/search-label/purge"));
  EXPECT_FALSE(fs::exists(cache_dir_.Join("face")));
  EXPECT_FALSE(fs::exists(cache_dir_.Join("clusters")));
  EXPECT_THAT(steps_, ElementsAre("invalidate face data cleaned"));

  steps_.clear();
  // Only the purge now fails. The message checked below belongs to that step, and the search
  // samples are invalidated even so.
  f_.service().SetReply("DELETE", "/api/v1/search-label/purge", api::testing::FakeReply{500, "{}"});
  auto failed = Run("Remove all Face Data");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(
      failed.error().Message().starts_with("failed to purge deleted clusters from server: "));
  EXPECT_THAT(steps_, ElementsAre("invalidate face data cleaned"));
}

TEST_F(MaintenanceTest, TimeLabelsClearedThenReindexed) {
  ASSERT_TRUE(Run("Repair Time Machine"));
  // The 0 is kTimeLabels. The samples are invalidated once the labels are cleared and before the
  // reindexing starts.
  EXPECT_THAT(steps_, ElementsAre("invalidate search labels cleared", "reindex 0"));

  steps_.clear();
  auto [ctx, cancel] = base::WithCancel(base::Context());
  cancel();
  // With the context already cancelled the task fails before either stub is called.
  EXPECT_FALSE(Run("Repair Time Machine", ctx));
  EXPECT_THAT(steps_, IsEmpty());
}

TEST_F(MaintenanceTest, CrashTasksEachRecordOneEvent) {
  ASSERT_TRUE(Run("Boom!"));
  EXPECT_EQ(CrashEventCount(crash_dir_.path()), 1u);
  ASSERT_TRUE(Run("Send Crash Report"));
  // The folder is not emptied between the two tasks, so the count is cumulative: one event from
  // each.
  EXPECT_EQ(CrashEventCount(crash_dir_.path()), 2u);
}

TEST_F(MaintenanceTest, TasksWithoutTheirServiceFail) {
  // Leaves the task services as empty std::function objects. Calling one would throw, so the task
  // has to notice the gap and return an error.
  services_ = {};
  auto ran = Run("Run Search Indexer");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().Message(), "task not available");
}

}  // namespace
}  // namespace brendolax::sharing
