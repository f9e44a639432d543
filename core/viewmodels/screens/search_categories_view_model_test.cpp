/*
 * Drives the search categories view model through events, route changes and background calls, and
 * checks the states it pushes and the delegate calls it causes. The fixture joins the view model
 * to a state recorder and a fake delegate, whose log shows which loads and index runs took place.
 * Loads asked for by an event or a route are finished when the call returns, so their states are
 * read straight away; preloads and index runs go on in the background and must be waited for. A
 * gate or a load hook lets a test act in the middle of a load.
 */
#include "core/viewmodels/screens/search_categories_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/viewmodels/screens/app_view_model.h"
#include "core/viewmodels/screens/testing/fake_search_categories_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"
#include "core/viewmodels/testing/gate.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests vary just the name, so "Ann" or "Bob" in a state tells which load brought it.
std::vector<SearchCategoryData> Persons(const std::string& name) {
  return {{"person",
           "Persons",
           {{.id = 4, .name = name, .item_count = 9, .query = "builtin:person:4"}}}};
}

// With false the event still names a refresh but asks for nothing, and the view model must tell
// the two apart.
SearchCategoriesEvent CategoriesRefreshEvent(bool value = true) {
  SearchCategoriesEvent event;
  event.set_refresh(value);
  return event;
}
SearchCategoriesEvent IndexerTriggerEvent(bool value = true) {
  SearchCategoriesEvent event;
  event.set_trigger_indexer(value);
  return event;
}
SearchCategoriesEvent IndexerCancelEvent() {
  SearchCategoriesEvent event;
  event.set_cancel_indexer(true);
  return event;
}

// Puts the four indexer fields into one string, so a single comparison covers them. An empty
// message leaves a trailing space: a run without progress reads "running 0/0 ".
std::string IndexerText(const SearchCategoriesState& state) {
  return std::string(state.is_indexer_running() ? "running " : "idle ") +
         std::to_string(state.indexer_finished()) + "/" + std::to_string(state.indexer_total()) +
         " " + state.indexer_message();
}

class SearchCategoriesViewModelTest : public testing::RecordedStatesTest<SearchCategoriesState> {
 protected:
  SearchCategoriesViewModelTest() {
    delegate_->SetCategories(Persons("Ann"));
    categories_.SetHandler(states.Handler());
    categories_.SetDelegate(delegate_);
  }
  // Ends the background work while the delegate and the recorder still exist; members are
  // destroyed after this body.
  ~SearchCategoriesViewModelTest() override { categories_.Close(); }

  void Send(const SearchCategoriesEvent& event) { categories_.HandleEvent(event); }
  void ShowScreen() { categories_.SyncNavigationRoute(APP_ROUTE_SEARCH_CATEGORIES, ""); }
  // Counts index runs as well, so the number equals the loads just in tests that trigger no run.
  size_t Loads() const { return delegate_->log.Calls().size(); }

  AppViewModel app_{"/maingrid"};
  // Takes app_ in its constructor, so app_ has to be declared before it.
  SearchCategoriesViewModel categories_{app_};
  std::shared_ptr<testing::FakeSearchCategoriesDelegate> delegate_ =
      std::make_shared<testing::FakeSearchCategoriesDelegate>();
};

TEST_F(SearchCategoriesViewModelTest, ARefreshShowsTheIndicatorOnlyOverAnEmptyList) {
  Send(CategoriesRefreshEvent(false));
  // Installing the handler and the delegate pushed nothing either, so the counts below start from
  // zero.
  EXPECT_EQ(states.Count(), 0u);
  Send(CategoriesRefreshEvent());
  ASSERT_EQ(states.Count(), 2u);
  EXPECT_TRUE(states.All()[0].is_loading());
  EXPECT_EQ(states.Last().categories(0).ShortDebugString(),
            R"(id: "person" name: "Persons" samples { id: 4 name: "Ann" item_count: 9 )"
            R"(query: "builtin:person:4" })");
  Send(CategoriesRefreshEvent());  // loaded already: loads again all the same, quietly
  // One push, the result, on top of the two of the first refresh: no indicator over a filled list.
  EXPECT_EQ(states.Count(), 3u);
  EXPECT_EQ(Loads(), 2u);
  // Current categories are not loaded for the screen.
  ShowScreen();
  EXPECT_EQ(Loads(), 2u);
}

TEST_F(SearchCategoriesViewModelTest, OneLoadRunsAtATime) {
  viewmodels::testing::Gate gate("load");
  delegate_->load_hook = [&] { (void)gate("load"); };
  categories_.PreloadInBackground();
  gate.WaitUntilHeld();
  EXPECT_EQ(states.Count(), 0u);  // a preload is quiet
  // The screen opens meanwhile: the indicator, and no second load.
  ShowScreen();
  EXPECT_TRUE(states.Last().is_loading());
  Send(CategoriesRefreshEvent());
  // The one state is the indicator from ShowScreen; the refresh found a load under way and added
  // nothing.
  EXPECT_EQ(states.Count(), 1u);
  gate.Release();
  ASSERT_TRUE(
      states.WaitFor([](const SearchCategoriesState& s) { return s.categories_size() == 1; }));
  EXPECT_FALSE(states.Last().is_loading());
  EXPECT_EQ(Loads(), 1u);
}

TEST_F(SearchCategoriesViewModelTest, StaleCategoriesStayShownUntilTheNextLoad) {
  ShowScreen();
  const size_t pushed = states.Count();
  categories_.InvalidateCache();
  EXPECT_EQ(states.Count(), pushed);
  delegate_->SetCategories(Persons("Bob"));
  ShowScreen();
  // The count taken before this load is the index of the first state pushed after it: the
  // indicator, with the old list still in place.
  EXPECT_TRUE(states.All()[pushed].is_loading());
  EXPECT_EQ(states.All()[pushed].categories(0).samples(0).name(), "Ann");
  EXPECT_EQ(states.Last().categories(0).samples(0).name(), "Bob");
}

TEST_F(SearchCategoriesViewModelTest, ALoadMarkedStaleWhileItRanIsLoadedAgain) {
  bool invalidated = false;
  delegate_->load_hook = [&] {
    // std::exchange returns false on the first load alone, so that one is marked stale while it
    // runs and the second is not.
    if (!std::exchange(invalidated, true)) categories_.InvalidateCache();
  };
  ShowScreen();
  // The stale answer is shown all the same, but it does not count as current, so the next
  // ShowScreen loads again.
  EXPECT_EQ(states.Last().categories_size(), 1);
  ShowScreen();
  EXPECT_EQ(Loads(), 2u);
}

TEST_F(SearchCategoriesViewModelTest, AFailedLoadKeepsTheCategoriesAndShowsTheText) {
  ShowScreen();
  delegate_->SetCategories(base::Error("not logged in"));
  Send(CategoriesRefreshEvent());
  EXPECT_EQ(states.Last().error_message(), "not logged in");
  EXPECT_EQ(states.Last().categories_size(), 1);
}

TEST_F(SearchCategoriesViewModelTest, AnIndexRunShowsItsProgressAndKeepsItAfterwards) {
  Send(IndexerTriggerEvent(false));
  Send(IndexerTriggerEvent());
  Send(IndexerTriggerEvent());  // one run at a time
  // The run starts in the background; Progress and EndRun need it to have reached the delegate.
  // Runs are numbered from 0.
  delegate_->WaitForRun(0);
  EXPECT_EQ(IndexerText(states.Last()), "running 0/0 ");
  delegate_->Progress(0, {3, 10, "faces"});
  EXPECT_EQ(IndexerText(states.Last()), "running 3/10 faces");
  categories_.InvalidateCache();
  delegate_->EndRun(0);
  ASSERT_TRUE(
      states.WaitFor([](const SearchCategoriesState& s) { return s.categories_size() == 1; }));
  EXPECT_EQ(IndexerText(states.Last()), "idle 3/10 faces");
  // Two true triggers and a false one made one run. No event asked for the load: it follows the
  // end of the run.
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("RunIndexer", "LoadSearchCategories"));
}

TEST_F(SearchCategoriesViewModelTest, AFailedRunShowsItsTextAndAStoppedOneNothing) {
  Send(IndexerTriggerEvent());
  delegate_->WaitForRun(0);
  delegate_->EndRun(0, base::Error("no index key"));
  ASSERT_TRUE(
      states.WaitFor([](const SearchCategoriesState& s) { return !s.is_indexer_running(); }));
  EXPECT_EQ(states.Last().error_message(), "no index key");

  Send(IndexerTriggerEvent());
  delegate_->WaitForRun(1);
  delegate_->Progress(1, {2, 5, "text"});
  Send(IndexerCancelEvent());
  // The cancel has already reset 2/5 when Send returns, whereas a run that ends by itself keeps
  // its last numbers.
  EXPECT_EQ(IndexerText(states.Last()), "idle 0/0 ");
  categories_.Close();  // the stopped run has ended
  // Still the text of run 0: the new trigger did not clear it, and the stopped run put nothing in
  // its place.
  EXPECT_EQ(states.Last().error_message(), "no index key");
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("RunIndexer", "RunIndexer"));
}

TEST_F(SearchCategoriesViewModelTest, TheEndOfAStoppedRunLeavesTheNextRunAlone) {
  Send(IndexerTriggerEvent());
  delegate_->WaitForRun(0);
  // The core's run goes on a little after it was told to stop, past the next trigger.
  categories_.CancelPendingWork();
  Send(IndexerTriggerEvent());
  delegate_->WaitForRun(1);
  // Progress and end of the abandoned run come while run 1 is under way. If that end counted for
  // run 1, the text below would start with "idle".
  delegate_->Progress(0, {9, 9, "late"});
  delegate_->EndRun(0);
  delegate_->Progress(1, {1, 4, "new"});
  EXPECT_EQ(IndexerText(states.Last()), "running 1/4 new");
  // The new run can still be cancelled.
  Send(IndexerCancelEvent());
  categories_.Close();
  EXPECT_EQ(IndexerText(states.Last()), "idle 0/0 ");
  EXPECT_EQ(states.Last().error_message(), "");
}

TEST_F(SearchCategoriesViewModelTest, NavigatesToACategoryAndToTheGrid) {
  struct Case {
    std::function<void(SearchCategoriesEvent&)> fill;
    const char* route;
  };
  for (const Case& c : {
           Case{[](SearchCategoriesEvent& e) {
                  e.mutable_navigate_to_category()->set_category_id("person");
                },
                "/searchcategory/person"},
           Case{[](SearchCategoriesEvent& e) {
                  e.mutable_navigate_to_category()->set_category_id("location");
                  // The second mutable call goes on with the same message, so the id stays. With a
                  // name, the route carries both, joined by "|||".
                  e.mutable_navigate_to_category()->set_category_name("Places");
                },
                "/searchcategory/location|||Places"},
           Case{[](SearchCategoriesEvent& e) { e.set_navigate_to_grid(""); }, "/maingrid"},
           Case{[](SearchCategoriesEvent& e) { e.set_navigate_to_grid("builtin:labelid:3"); },
                "/maingrid/builtin:labelid:3"},
       }) {
    SearchCategoriesEvent event;
    c.fill(event);
    Send(event);
    EXPECT_EQ(app_.Render().pendingnavigation().route(), c.route);
    EXPECT_FALSE(app_.Render().pendingnavigation().reset_back_stack());
  }
}

TEST(SearchCategoriesWithoutDelegateTest, ALoadWithTheIndicatorEmptiesTheList) {
  AppViewModel app("/maingrid");
  testing::WireRecorder<SearchCategoriesState> states;
  SearchCategoriesViewModel categories(app);
  categories.SetHandler(states.Handler());
  categories.SyncNavigationRoute(APP_ROUTE_SEARCH_CATEGORIES, "");
  categories.HandleEvent(IndexerTriggerEvent());
  // Without a delegate no answer will ever come, so neither the indicator nor the running flag may
  // stay on.
  EXPECT_FALSE(states.Last().is_loading());
  EXPECT_FALSE(states.Last().is_indexer_running());
  EXPECT_THAT(states.Failures(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::screens
