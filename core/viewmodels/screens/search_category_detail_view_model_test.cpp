/*
 * Exercises the category detail view model against a fake delegate that holds samples per
 * category, logs its calls and can run a hook inside each of them. Events are handled on the
 * thread that sends them, so a test reads the recorded states right after Send. To make calls
 * overlap, a test sends one event from a second thread, holds it at a gate in the delegate, acts
 * meanwhile, then releases the gate and joins the thread. The log tells cached answers from real
 * loads, which the pushed states alone cannot.
 */
#include "core/viewmodels/screens/search_category_detail_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/viewmodels/screens/app_view_model.h"
#include "core/viewmodels/screens/testing/fake_search_category_detail_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"
#include "core/viewmodels/testing/gate.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

SearchCategoryDetailEvent DetailLoadEvent(const std::string& id, const std::string& name = "") {
  SearchCategoryDetailEvent event;
  event.mutable_load_category()->set_category_id(id);
  event.mutable_load_category()->set_category_name(name);
  return event;
}
SearchCategoryDetailEvent SampleToggleEvent(int64_t id) {
  SearchCategoryDetailEvent event;
  event.set_toggle_selection(id);
  return event;
}
SearchCategoryDetailEvent DetailMergeEvent() {
  SearchCategoryDetailEvent event;
  event.set_merge_persons(true);
  return event;
}
SearchCategoryDetailEvent DetailRenameEvent(int64_t id, const std::string& name) {
  SearchCategoryDetailEvent event;
  event.mutable_update_sample()->set_sample_id(id);
  event.mutable_update_sample()->set_new_name(name);
  return event;
}

// Keeps the order of the state, so ElementsAre also checks the display order.
std::vector<std::string> SampleNames(const SearchCategoryDetailState& state) {
  std::vector<std::string> names;
  for (const SearchSampleItem& sample : state.samples()) names.push_back(sample.name());
  return names;
}

// Gives "person" and "location" samples with different names, so the names in a state show which
// category's answer is on the screen.
class SearchCategoryDetailViewModelTest
    : public testing::RecordedStatesTest<SearchCategoryDetailState> {
 protected:
  SearchCategoryDetailViewModelTest() {
    delegate_->SetSamples("person", std::vector<SearchSampleData>{{.id = 4, .name = "Ann"},
                                                                  {.id = 5, .name = "Bob"}});
    delegate_->SetSamples("location", std::vector<SearchSampleData>{{.id = 9, .name = "Rome"}});
    detail_.SetHandler(states.Handler());
    detail_.SetDelegate(delegate_);
  }

  void Send(const SearchCategoryDetailEvent& event) { detail_.HandleEvent(event); }
  // As the core does after a merge or a rename.
  void EmptyCacheOnChange() {
    delegate_->hook = [this](const std::string& call) {
      // Loads are left out: emptying the cache during a load would keep its answer from being
      // cached. The hook runs within the delegate's call, so the cache is empty before
      // FinishChange loads again.
      if (!call.starts_with("Load")) detail_.InvalidateCache();
    };
  }

  AppViewModel app_{"/maingrid"};
  SearchCategoryDetailViewModel detail_{app_};
  std::shared_ptr<testing::FakeSearchCategoryDetailDelegate> delegate_ =
      std::make_shared<testing::FakeSearchCategoryDetailDelegate>();
};

TEST_F(SearchCategoryDetailViewModelTest, ACategoryLoadsOnceUntilTheCacheIsEmptied) {
  detail_.SyncNavigationRoute(APP_ROUTE_SEARCH_CATEGORY_DETAIL, "person|||Persons");
  // One push names the category and turns the indicator on, the other brings the samples.
  ASSERT_EQ(states.Count(), 2u);
  EXPECT_EQ(states.All()[0].ShortDebugString(),
            R"(is_loading: true category_id: "person" category_name: "Persons")");
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Ann", "Bob"));
  Send(DetailLoadEvent("person", "Persons"));
  // A cache hit pushes once, with the samples and no indicator: 2 + 1 = 3.
  EXPECT_EQ(states.Count(), 3u);
  EXPECT_FALSE(states.Last().is_loading());
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Ann", "Bob"));
  detail_.InvalidateCache();
  EXPECT_EQ(states.Count(), 3u);
  // The route of another screen is ignored despite its parameter. The second load in the log comes
  // from the event below, after the cache was emptied.
  detail_.SyncNavigationRoute(APP_ROUTE_SEARCH_CATEGORIES, "person");
  Send(DetailLoadEvent("person"));
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("LoadSearchSamples(person)", "LoadSearchSamples(person)"));
}

TEST_F(SearchCategoryDetailViewModelTest,
       ALoadingCategoryShowsThePreviousSamplesUntilItsOwnArrive) {
  Send(DetailLoadEvent("person"));
  delegate_->SetSamples("text", base::Error("index is being rebuilt"));
  Send(DetailLoadEvent("location"));
  // An uncached load pushes twice, so Count() - 2 is the first of the pair: the new category with
  // the old samples.
  EXPECT_TRUE(states.All()[states.Count() - 2].is_loading());
  EXPECT_THAT(SampleNames(states.All()[states.Count() - 2]), ElementsAre("Ann", "Bob"));
  Send(DetailLoadEvent("text"));
  EXPECT_EQ(states.Last().error_message(), "index is being rebuilt");
  // The failed load of "text" leaves the list alone, so the samples of "location" remain beside
  // the error.
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Rome"));
}

TEST(SplitSearchCategoryParamTest, SplitsAtTheFirstSeparator) {
  using Split = std::pair<std::string, std::string>;
  EXPECT_EQ(SplitSearchCategoryParam("person"), Split("person", ""));
  EXPECT_EQ(SplitSearchCategoryParam("person|||Persons"), Split("person", "Persons"));
  // Just the first "|||" separates; a later one belongs to the name, so a name may contain the
  // separator.
  EXPECT_EQ(SplitSearchCategoryParam("text|||a|||b"), Split("text", "a|||b"));
  EXPECT_EQ(SplitSearchCategoryParam(""), Split("", ""));
  // An empty name adds no separator, which makes joining the reverse of splitting for "person" as
  // well.
  EXPECT_EQ(JoinSearchCategoryParam("person", ""), "person");
  EXPECT_EQ(JoinSearchCategoryParam("text", "a|||b"), "text|||a|||b");
}

TEST_F(SearchCategoryDetailViewModelTest, SelectionTogglesAndEveryLoadEmptiesIt) {
  Send(DetailLoadEvent("person"));
  // 5 is sent twice, on and off again. 77 is no sample of the category and is selected all the
  // same, which leaves 4 and 77.
  for (int64_t id : {4, 5, 77, 5}) Send(SampleToggleEvent(id));
  EXPECT_THAT(states.Last().selected_ids(), UnorderedElementsAre(4, 77));
  SearchCategoryDetailEvent unselect;
  unselect.set_unselect_all(false);
  Send(unselect);
  EXPECT_EQ(states.Last().selected_ids_size(), 2);
  // This load is answered from the cache, and it empties the selection like a real one.
  Send(DetailLoadEvent("person"));
  EXPECT_THAT(states.Last().selected_ids(), IsEmpty());
  Send(SampleToggleEvent(4));
  unselect.set_unselect_all(true);
  Send(unselect);
  EXPECT_THAT(states.Last().selected_ids(), IsEmpty());
}

TEST_F(SearchCategoryDetailViewModelTest, AMergeReloadsTheCategoryTheCoreChanged) {
  EmptyCacheOnChange();
  Send(DetailLoadEvent("person"));
  const size_t pushed = states.Count();
  Send(DetailMergeEvent());  // nothing selected
  EXPECT_EQ(states.Count(), pushed);
  Send(SampleToggleEvent(5));
  // Set before the merge, so the load that follows it finds the merged list.
  delegate_->SetSamples("person", std::vector<SearchSampleData>{{.id = 4, .name = "Ann"}});
  Send(DetailMergeEvent());
  // The state at index pushed comes from the toggle; the merge's own first push is the next one,
  // with the indicator on and the selection already empty.
  EXPECT_TRUE(states.All()[pushed + 1].is_loading());
  EXPECT_THAT(states.All()[pushed + 1].selected_ids(), IsEmpty());
  EXPECT_FALSE(states.Last().is_loading());
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Ann"));
  // The spaces around the name must reach the delegate untrimmed; both are visible in the logged
  // call.
  Send(DetailRenameEvent(4, " Anna "));
  EXPECT_THAT(
      delegate_->log.Calls(),
      ElementsAre("LoadSearchSamples(person)", "MergePersons(5)", "LoadSearchSamples(person)",
                  "RenameSearchSample(4, Anna )", "LoadSearchSamples(person)"));
}

TEST_F(SearchCategoryDetailViewModelTest, AFailedChangeShowsItsTextAndKeepsTheSamples) {
  Send(DetailLoadEvent("person"));
  // The fake gives this answer to merges and renames alike; loads have their own results from
  // SetSamples.
  delegate_->answer = base::Error("person 5 is hidden");
  Send(SampleToggleEvent(5));
  Send(DetailMergeEvent());
  EXPECT_EQ(states.Last().error_message(), "person 5 is hidden");
  // A failed change starts no new load, so FinishChange itself has to turn the indicator off.
  EXPECT_FALSE(states.Last().is_loading());
  EXPECT_THAT(states.Last().selected_ids(), IsEmpty());
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Ann", "Bob"));
  delegate_->answer = base::Error("name too long");
  Send(DetailRenameEvent(4, "A"));
  EXPECT_EQ(states.Last().error_message(), "name too long");
}

TEST_F(SearchCategoryDetailViewModelTest, ALateLoadOfTheCategoryLeftBehindIsOnlyCached) {
  viewmodels::testing::Gate gate("LoadSearchSamples(person)");
  delegate_->hook = [&](const std::string& call) { (void)gate(call); };
  // Needs its own thread, because Send does not return while the gate holds the delegate's call.
  std::thread slow([&] { Send(DetailLoadEvent("person", "Persons")); });
  gate.WaitUntilHeld();
  // Takes number 2 while load 1 is held, so the answer for "person" is no longer the latest when
  // it arrives.
  Send(DetailLoadEvent("location", "Places"));
  gate.Release();
  // After the join the late answer has been dealt with, so the state read next is final.
  slow.join();
  EXPECT_EQ(states.Last().category_name(), "Places");
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Rome"));
  EXPECT_FALSE(states.Last().is_loading());
  Send(DetailLoadEvent("person", "Persons"));  // from the cache
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Ann", "Bob"));
  // One load per category: the late answer was kept under "person", although it was never shown.
  EXPECT_EQ(delegate_->log.Calls().size(), 2u);
}

// The category loaded twice (the second after a rename emptied the cache): the older
// answer arriving last is neither shown nor cached over the newer one.
TEST_F(SearchCategoryDetailViewModelTest, AnOlderLoadOfTheCategoryShownNeverReplacesANewerOne) {
  viewmodels::testing::Gate gate("LoadSearchSamples(person)");
  delegate_->hook = [&](const std::string& call) { (void)gate(call); };
  std::thread older([&] { Send(DetailLoadEvent("person", "Persons")); });
  gate.WaitUntilHeld();
  delegate_->SetSamples(
      "person", std::vector<SearchSampleData>{{.id = 4, .name = "Anna"}, {.id = 5, .name = "Bob"}});
  // The held load noted 0 invalidations and will find 1, so its answer is not cached; the load
  // sent next notes 1 and is.
  detail_.InvalidateCache();
  Send(DetailLoadEvent("person", "Persons"));  // the gate holds only the first load
  ASSERT_THAT(SampleNames(states.Last()), ElementsAre("Anna", "Bob"));
  gate.Release();
  older.join();
  // Renders the present state instead of reading the last push, since the older load is expected
  // to push nothing.
  EXPECT_THAT(SampleNames(detail_.Render()), ElementsAre("Anna", "Bob"));
  EXPECT_FALSE(detail_.Render().is_loading());

  // Leaving and coming back forces "person" to be read from the cache, which shows whose answer
  // was kept. The three calls are two loads of "person" and one of "location".
  Send(DetailLoadEvent("location"));
  Send(DetailLoadEvent("person"));  // from the cache
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Anna", "Bob"));
  EXPECT_EQ(delegate_->log.Calls().size(), 3u);
}

TEST_F(SearchCategoryDetailViewModelTest, SamplesLoadedBeforeTheCacheWasEmptiedAreNotKept) {
  bool invalidated = false;
  delegate_->hook = [&](const std::string&) {
    // Empties the cache during the first load alone, after that load has noted its invalidation
    // count. It works from inside the call because the view model's lock is not held there.
    if (!std::exchange(invalidated, true)) detail_.InvalidateCache();
  };
  Send(DetailLoadEvent("person"));
  // Losing the place in the cache does not keep the answer off the screen, as no later load has
  // begun.
  EXPECT_THAT(SampleNames(states.Last()), ElementsAre("Ann", "Bob"));
  Send(DetailLoadEvent("person"));
  EXPECT_EQ(delegate_->log.Calls().size(), 2u);
}

TEST_F(SearchCategoryDetailViewModelTest, AMergeThatEndsAfterTheUserLeftDoesNotTakeThemBack) {
  // Fills the cache for "location", so that opening it during the merge needs no delegate call.
  Send(DetailLoadEvent("location"));
  Send(DetailLoadEvent("person"));
  Send(SampleToggleEvent(4));
  viewmodels::testing::Gate gate("MergePersons");
  delegate_->hook = [&](const std::string& call) {
    (void)gate(call);
    if (call.starts_with("Merge")) detail_.InvalidateCache();
  };
  std::thread merge([&] { Send(DetailMergeEvent()); });
  gate.WaitUntilHeld();
  Send(DetailLoadEvent("location"));  // from the cache
  gate.Release();
  merge.join();
  EXPECT_EQ(states.Last().category_id(), "location");
  EXPECT_FALSE(states.Last().is_loading());
  // The merge succeeded, but the category shown was no longer "person", so FinishChange loaded
  // nothing and the log ends with the merge.
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("LoadSearchSamples(location)",
                                                  "LoadSearchSamples(person)", "MergePersons(4)"));
}

TEST_F(SearchCategoryDetailViewModelTest, NavigatesBackAndToTheGrid) {
  SearchCategoryDetailEvent event;
  event.set_navigate_back(true);
  Send(event);
  EXPECT_EQ(app_.Render().pendingnavigation().route(), "/searchcategories");
  // The payload is a oneof, so setting this field replaces navigate_back in the reused event.
  event.set_navigate_to_grid("");
  Send(event);
  EXPECT_EQ(app_.Render().pendingnavigation().route(), "/maingrid");
  event.set_navigate_to_grid("builtin:person:4");
  Send(event);
  EXPECT_EQ(app_.Render().pendingnavigation().route(), "/maingrid/builtin:person:4");
  EXPECT_FALSE(app_.Render().pendingnavigation().reset_back_stack());
}

TEST(SearchCategoryDetailWithoutDelegateTest, LoadsNothingAndMergesNothing) {
  AppViewModel app("/maingrid");
  testing::WireRecorder<SearchCategoryDetailState> states;
  SearchCategoryDetailViewModel detail(app);
  detail.SetHandler(states.Handler());
  detail.HandleEvent(DetailLoadEvent("person"));
  EXPECT_FALSE(states.Last().is_loading());
  detail.HandleEvent(SampleToggleEvent(4));
  // The merge still empties the selection and turns the indicator on, then off again as there is
  // no one to ask.
  detail.HandleEvent(DetailMergeEvent());
  EXPECT_FALSE(states.Last().is_loading());
  EXPECT_THAT(states.Last().selected_ids(), IsEmpty());
  const size_t pushed = states.Count();
  detail.HandleEvent(DetailRenameEvent(4, "Ann"));
  // A rename shows no indicator and changes no field before it finds the delegate missing, so
  // there is nothing to push.
  EXPECT_EQ(states.Count(), pushed);
  EXPECT_THAT(states.Failures(), IsEmpty());
}

}  // namespace
}  // namespace brendolax::screens
