/*
 * Tests the search delegates against a fake core that records each call as text and returns what a
 * test put into its fields. Most tests therefore check two things: the records the delegate hands
 * to the screen, and the exact list of core calls it made on the way. The indexer tests also drive
 * IndexerObserver directly, once from several threads at a time. Calls() gathers everything since
 * the fixture was built, so expected lists include the earlier calls of the same test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/base/testing/log_capture.h"
#include "core/cache/testing/cache_fixture.h"
#include "core/db/repo/testing/repo_fixture.h"
#include "core/host/search_bar_delegate.h"
#include "core/host/search_categories_delegate.h"
#include "core/host/search_category_detail_delegate.h"
#include "core/host/testing/fake_delegate_core.h"
#include "core/viewmodels/testing/grid_harness.h"

namespace brendolax::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SearchDelegatesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Calls() { return core_->calls().Calls(); }
  static facade::SearchCategory Category(std::string id, std::vector<facade::SearchSample> s) {
    return {.id = std::move(id),
            .name = "name",
            .search_samples = std::make_shared<facade::SearchSampleList>(std::move(s))};
  }

  db::testing::RepoFixture repo_;
  cache::testing::TempCacheDir files_;
  base::LogCapture log_;
  // Declared last because its initializer uses the repository, the cache directory and the log
  // above it.
  std::shared_ptr<testing::FakeDelegateCore> core_ =
      std::make_shared<testing::FakeDelegateCore>(repo_.repo(), files_.files(), log_.logger());
};

TEST_F(SearchDelegatesTest, FiltersAndSuggestionsKeepTheFacadesOrder) {
  core_->filters = {{"favorite", "Favourites", "builtin:query_liked"}, {"time", "2024", "y:2024"}};
  // The empty braces are a weak pointer to no grid; filters and suggestions do not need one.
  SearchBarDelegate bar(core_, {});
  const std::vector<screens::SearchBarItemData> filters = bar.GetSearchFilter();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].type, "favorite");
  EXPECT_EQ(filters[0].description, "Favourites");
  EXPECT_EQ(filters[1].query, "y:2024");

  // Asked before any suggestion is set: no match is an empty list. The call is still recorded,
  // which is why it appears twice below.
  EXPECT_THAT(bar.GetSearchAutocomplete(base::Context::Background(), "vie"), IsEmpty());
  core_->suggestions = {{"location", "Vienna", "builtin:label:3"}};
  const auto suggestions = bar.GetSearchAutocomplete(base::Context::Background(), "vie");
  ASSERT_EQ(suggestions.size(), 1u);
  EXPECT_EQ(suggestions[0].query, "builtin:label:3");
  EXPECT_THAT(Calls(), ElementsAre("GetSearchFilter", "GetSearchAutocomplete vie",
                                   "GetSearchAutocomplete vie"));
}

TEST_F(SearchDelegatesTest, ASubmittedQueryBecomesTheGridsButHiddenMediaNever) {
  auto harness = std::make_shared<viewmodels::testing::GridHarness>();
  harness->Listen();
  // Shares ownership with the harness but points at its grid, so the delegate's weak pointer can
  // be locked for as long as the harness lives.
  const std::shared_ptr<viewmodels::GridViewModel> grid(harness, harness->grid.get());
  SearchBarDelegate bar(core_, grid);

  bar.SearchRequested("builtin:query_liked");
  EXPECT_EQ(grid->Render().context().query(), "builtin:query_liked");
  bar.SearchRequested(std::string(kHiddenMediaQuery));
  // Still the earlier query, which shows that the hidden one was dropped and did not clear the
  // search.
  EXPECT_EQ(grid->Render().context().query(), "builtin:query_liked");

  SearchBarDelegate without_grid(core_, {});
  without_grid.SearchRequested("builtin:query_liked");  // goes nowhere, reports nothing
  // Submitting a query goes to the grid alone, so the core has seen no call from either delegate.
  EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(SearchDelegatesTest, CategoriesAreTranslatedAndEachSampleMediumQueuedOnce) {
  // The media ids run 9, 0, 9, -1, 11 across both categories. Vienna repeats Anna's 9, and Ben and
  // Graz have no positive id, so just 9 and 11 are to be queued.
  core_->categories = {
      Category(
          "person",
          {{.id = 1, .name = "Anna", .item_count = 4, .media_id = 9, .query = "builtin:person:1"},
           {.id = 2, .name = "Ben", .thumb_file = "/f/2.jpg", .media_id = 0}}),
      Category("location", {{.id = 3, .name = "Vienna", .media_id = 9},
                            {.id = 4, .name = "Graz", .media_id = -1},
                            {.id = 5, .name = "Linz", .media_id = 11}}),
  };
  SearchCategoriesDelegate categories(core_);
  const auto loaded = categories.LoadSearchCategories();
  ASSERT_TRUE(loaded) << loaded.error().Message();
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[0].id, "person");
  ASSERT_EQ((*loaded)[0].samples.size(), 2u);
  const screens::SearchSampleData& anna = (*loaded)[0].samples[0];
  EXPECT_EQ(anna.name, "Anna");
  EXPECT_EQ(anna.item_count, 4);
  EXPECT_EQ(anna.media_id, 9);
  EXPECT_EQ(anna.query, "builtin:person:1");
  EXPECT_EQ((*loaded)[0].samples[1].thumb_file, "/f/2.jpg");
  EXPECT_EQ((*loaded)[1].samples.size(), 3u);
  EXPECT_THAT(Calls(), ElementsAre("GetSearchCategories", "RequestCache 9 thumb_square deferred",
                                   "RequestCache 11 thumb_square deferred"));

  // From here the named call fails with this message, which must reach the screen unchanged.
  core_->Fail("GetSearchCategories", "requires logged in account");
  const auto failed = categories.LoadSearchCategories();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "requires logged in account");
}

TEST_F(SearchDelegatesTest, IndexerProgressCarriesTheFiguresAsTheyStand) {
  std::vector<std::tuple<int32_t, int32_t, std::string>> reports;
  IndexerObserver observer([&](const screens::IndexerProgress& p) {
    reports.emplace_back(p.finished, p.total, p.message);
  });
  observer.SetTotal(100);
  observer.SetMessage("indexing");
  observer.SetFinished(60);
  // Each report repeats what was set before it: the total of 100 is still there when the message
  // comes, and both are there with the 60. Figures not yet reported are zero or empty.
  EXPECT_THAT(reports, ElementsAre(std::tuple(0, 100, ""), std::tuple(0, 100, "indexing"),
                                   std::tuple(60, 100, "indexing")));
}

// Reports from several indexing threads at once: each one is applied and passed on whole
// (the race checker sees the rest).
TEST_F(SearchDelegatesTest, ProgressFromManyThreadsComesWhole) {
  // Plain variables are enough here, because the observer calls back under its lock and the test
  // reads them only after joining the threads.
  int reports = 0;
  int32_t highest = 0;
  bool whole = true;
  IndexerObserver observer([&](const screens::IndexerProgress& p) {
    ++reports;
    // The first two reports come from the set-up calls below, and the first of them has no message
    // yet, so checking starts with the reports of the threads.
    if (reports > 2) whole = whole && p.total == 1000 && p.message == "indexing";
    highest = std::max(highest, p.finished);
  });
  observer.SetTotal(1000);
  observer.SetMessage("indexing");
  std::atomic<int32_t> next = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The atomic counter gives every call its own number from 1 to 1000. A thread may be
      // overtaken between counting and reporting, so the test tracks the highest value and not the
      // last.
      for (int i = 0; i < 250; ++i) observer.SetFinished(++next);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(whole);
  // Two set-up reports and 4 times 250 from the threads.
  EXPECT_EQ(reports, 1002);
  EXPECT_EQ(highest, 1000);
}

TEST_F(SearchDelegatesTest, TheIndexerRunsAsTheTaskAndEndsWithItsError) {
  base::CancellableContext run = base::WithCancel(base::Context::Background());
  core_->task = [&](const base::Context& ctx, app::AsyncTaskObserver& observer) -> base::Result<> {
    observer.SetTotal(10);
    observer.SetFinished(3);
    // Cancelled after two reports, so the check on the next line finds the task's context ended
    // and returns its error. That shows RunIndexer passes the caller's context on.
    run.cancel();  // the screen stops the run part-way
    if (auto err = ctx.Err()) return *err;
    return base::Ok();
  };
  std::vector<screens::IndexerProgress> reports;
  SearchCategoriesDelegate categories(core_);
  const base::Result<> ran = categories.RunIndexer(
      run.ctx, [&](const screens::IndexerProgress& p) { reports.push_back(p); });
  ASSERT_FALSE(ran);
  // The reports made before the cancellation were delivered and are kept, the last with 3
  // finished.
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.back().finished, 3);
  EXPECT_THAT(Calls(), ElementsAre("RunTask Run Search Indexer"));
}

TEST_F(SearchDelegatesTest, CategoryDetailLoadsSamplesAndEditsPersons) {
  core_->samples = {{.id = 4, .name = "Anna", .item_count = 7, .media_id = 2}};
  SearchCategoryDetailDelegate detail(core_);
  const auto samples = detail.LoadSearchSamples("person");
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 1u);
  EXPECT_EQ((*samples)[0].item_count, 7);
  EXPECT_TRUE(detail.MergePersons({4, 5}));
  EXPECT_TRUE(detail.RenameSearchSample(4, "Anna B"));
  // No thumbnails are queued for the detail.
  EXPECT_THAT(Calls(), ElementsAre("GetSearchSamples person", "MergePersons [4,5]",
                                   "RenamePerson 4 Anna B"));

  // Applies to later calls, so the rename above succeeded and this one gives back the core's own
  // message.
  core_->Fail("RenamePerson", "no such person");
  EXPECT_EQ(detail.RenameSearchSample(4, "x").error().Message(), "no such person");
}

}  // namespace
}  // namespace brendolax::host
