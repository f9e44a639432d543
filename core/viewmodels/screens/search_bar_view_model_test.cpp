/*
 * Sends events and routes to the search bar and checks two records: the states pushed to the
 * handler and the requests that reached a fake delegate. The fixture's clock moves only when a
 * test advances it, so a text of 3 bytes or more stays pending until then. Its suggestions are
 * then fetched on another thread, and a test waits on the delegate's log before it reads the
 * outcome. A gate in the delegate's hook holds a request midway where a test needs to cancel it.
 * The last tests do without the fixture and cover a bar with no delegate or with plain functions.
 */
#include "core/viewmodels/screens/search_bar_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/viewmodels/screens/testing/fake_search_bar_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"
#include "core/viewmodels/testing/gate.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order matters: these take the indices 0 to 2, so the first suggestion is entry 3 in the
// tests below.
const std::vector<SearchBarItemData> kFilters = {
    {"on_this_day", "On this day", "builtin:query_on_this_day"},
    {"favorite", "Favorites", "builtin:query_liked"},
    {"video", "Videos", "builtin:videos"},
};

// An empty text still sets the payload, so it is handled as typing; a plain SearchBarEvent() has
// none and is ignored.
SearchBarEvent BarTyped(const std::string& text) {
  SearchBarEvent event;
  event.set_texttyped(text);
  return event;
}
SearchBarEvent BarButton(const std::string& button) {
  SearchBarEvent event;
  event.mutable_buttonpressed()->set_button(button);
  return event;
}
SearchBarEvent BarSelected(int32_t index) {
  SearchBarEvent event;
  event.set_filterselected(index);
  return event;
}

class SearchBarViewModelTest : public testing::RecordedStatesTest<SearchBarState> {
 protected:
  SearchBarViewModelTest() {
    // Set before SetDelegate below, which fills the bar's filters from the delegate at that
    // moment.
    delegate_->SetFilters(kFilters);
    delegate_->SetSuggestions("rom", {{"location", "Rome", "builtin:labelid:1"}});
    delegate_->SetSuggestions("rome", {{"location", "Rome", "builtin:labelid:1"},
                                       {"person", "Romeo", "builtin:person:4"}});
    // The handler comes before the delegate, so that a state pushed by SetDelegate would be
    // recorded.
    bar_.SetHandler(states.Handler());
    bar_.SetDelegate(delegate_);
  }

  void Send(const SearchBarEvent& event) { bar_.HandleEvent(event); }
  // Types a long text, lets the quiet time pass and waits for its suggestions and the
  // search that follows them.
  void TypeAndWait(const std::string& text) {
    // The log keeps growing over a test, so the wait counts from here. The two further calls are
    // GetSearchAutocomplete and SearchRequested; a text under 3 bytes makes only the second, and
    // the wait would fail.
    const size_t calls = delegate_->log.Calls().size();
    Send(BarTyped(text));
    clock_.Advance(kSearchSuggestionDelay);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(delegate_->log.WaitFor(calls + 2));
  }

  base::FakeClock clock_;
  base::LogCapture log_;
  // Before the bar, so that they outlive the requests, which the bar's end waits for: a
  // request let through the gate may look at it again only after the test is over.
  viewmodels::testing::Gate gate_{"held"};
  // Written on the request's thread; the test reads it after WaitUntilHeld.
  base::Context seen_;  // the context of the first request held
  SearchBarViewModel bar_{clock_, log_.logger()};
  // Goes before the bar when the fixture ends, but the bar shares ownership, so a request still
  // running keeps its delegate.
  std::shared_ptr<testing::FakeSearchBarDelegate> delegate_ =
      std::make_shared<testing::FakeSearchBarDelegate>();
};

TEST_F(SearchBarViewModelTest, ShortTextsSearchAtOnceWithoutSuggestions) {
  Send(BarTyped("ro"));
  EXPECT_EQ(states.Last().description(), "ro");
  EXPECT_TRUE(states.Last().focused());
  Send(BarTyped(""));
  EXPECT_TRUE(states.Last().focused());
  // Well past the 300 ms: a suggestion request left pending by either text would show up in the
  // list below.
  clock_.Advance(base::seconds(1));
  EXPECT_THAT(delegate_->Requests(), ElementsAre("SearchRequested(ro)", "SearchRequested()"));
}

TEST_F(SearchBarViewModelTest, OnlyTheLastTextOfABurstIsSuggestedForThenSearched) {
  Send(BarTyped("rom"));
  // One millisecond short of the delay. If "rome" did not cancel "rom", the next advance of 300 ms
  // would send both.
  clock_.Advance(base::milliseconds(299));
  TypeAndWait("rome");
  EXPECT_THAT(delegate_->Requests(),
              ElementsAre("GetSearchAutocomplete(rome)", "SearchRequested(rome)"));
  const SearchBarState state = states.Last();
  // Stops the test here on a wrong size, because entry 1 is read below.
  ASSERT_EQ(state.autocompleteitems_size(), 2);
  // One numbering: the filters, then the suggestions.
  EXPECT_EQ(state.filteritems(2).ShortDebugString(),
            R"(id: 2 type: "video" description: "Videos")");
  // Three filters come first, so the second suggestion has the id 3 + 1 = 4.
  EXPECT_EQ(state.autocompleteitems(1).ShortDebugString(),
            R"(id: 4 type: "person" description: "Romeo")");
  EXPECT_THAT(log_.Text(), ::testing::HasSubstr("autocompletes=2"));
}

// The minimum counts UTF-8 bytes, not characters: this one character takes three. The fake was
// given no suggestions for it, and the search follows all the same.
TEST_F(SearchBarViewModelTest, ThreeBytesOfOneCharacterAreLongEnough) {
  TypeAndWait("東");
  EXPECT_THAT(delegate_->Requests(),
              ElementsAre("GetSearchAutocomplete(東)", "SearchRequested(東)"));
}

TEST_F(SearchBarViewModelTest, EntriesAreChosenByTheirCombinedIndex) {
  TypeAndWait("rome");
  const size_t pushed = states.Count();
  // With 3 filters and 2 suggestions the valid indices are 0 to 4, so 5 is the first one past the
  // end.
  for (int32_t index : {5, -1}) Send(BarSelected(index));
  // Button names are matched with their case, and a button that is no known name counts as an
  // index only if all of it is a whole number.
  for (const char* button : {"Clear", "SUBMIT", "x1", "1.0", "+-1", ""}) Send(BarButton(button));
  Send(SearchBarEvent());
  EXPECT_EQ(states.Count(), pushed);

  // Entry 3 is the first suggestion (3 - 3 filters = 0). The bar shows its description, while the
  // search gets its query.
  Send(BarSelected(3));
  EXPECT_EQ(states.Last().description(), "Rome");
  EXPECT_EQ(states.Last().type(), "location");
  EXPECT_FALSE(states.Last().focused());
  EXPECT_EQ(states.Last().autocompleteitems_size(), 2);  // both lists stay
  // A button can carry an index too, here with a leading plus: entry 1, the second filter.
  Send(BarButton("+1"));
  EXPECT_EQ(states.Last().type(), "favorite");
  EXPECT_THAT(
      delegate_->Requests(),
      ElementsAre("GetSearchAutocomplete(rome)", "SearchRequested(rome)",
                  "SearchRequested(builtin:labelid:1)", "SearchRequested(builtin:query_liked)"));
}

TEST_F(SearchBarViewModelTest, SubmitSearchesTheTrimmedTextUnlessAnEntryIsChosen) {
  Send(BarTyped("ro"));
  // Besides plain spaces the text is wrapped in a no-break space and an ideographic space, which
  // the submit must trim as well.
  Send(BarTyped(" \u00a0rome\u3000 "));
  Send(BarButton("submit"));
  EXPECT_EQ(states.Last().description(), " \u00a0rome\u3000 ");  // shown as typed
  EXPECT_FALSE(states.Last().focused());
  clock_.Advance(base::seconds(1));  // the submit cancelled the pending suggestions
  Send(BarSelected(0));
  // Adds no request: choosing the entry has already searched for its query, which appears once in
  // the list below.
  Send(BarButton("submit"));
  EXPECT_THAT(delegate_->Requests(), ElementsAre("SearchRequested(ro)", "SearchRequested(rome)",
                                                 "SearchRequested(builtin:query_on_this_day)"));
}

TEST_F(SearchBarViewModelTest, ClearAndFocus) {
  TypeAndWait("rome");
  Send(BarButton("clear"));
  // The debug text leaves out an empty repeated field, so the missing name means that no
  // suggestions are left.
  EXPECT_EQ(states.Last().ShortDebugString().find("autocompleteItems"), std::string::npos);
  EXPECT_EQ(states.Last().description(), "");
  EXPECT_EQ(states.Last().filteritems_size(), 3);
  // The bar keeps its own copy of the filters, so this change stays unseen until the focus fetches
  // them. Focusing requests no search.
  delegate_->SetFilters({kFilters[1]});
  Send(BarButton("focus"));
  EXPECT_TRUE(states.Last().focused());
  EXPECT_EQ(states.Last().filteritems_size(), 1);  // fetched again
  EXPECT_THAT(delegate_->Requests(), ElementsAre("GetSearchAutocomplete(rome)",
                                                 "SearchRequested(rome)", "SearchRequested()"));
}

TEST_F(SearchBarViewModelTest, TheGridsRouteChoosesOrClearsTheFilter) {
  Send(BarTyped("ro"));
  bar_.SyncNavigationRoute("/maingrid/favorite");
  EXPECT_EQ(states.Last().description(), "Favorites");
  EXPECT_EQ(states.Last().type(), "favorite");
  const size_t pushed = states.Count();
  // The new list lacks the chosen "favorite". The choice must survive that, since only another
  // choice, a typed text or a clear replaces it.
  delegate_->SetFilters({kFilters[0]});
  bar_.SyncNavigationRoute("/maingrid/no_such_filter");
  bar_.SyncNavigationRoute("/maingrid/");  // a filter of empty type: none
  bar_.SyncNavigationRoute("/settings");
  EXPECT_EQ(states.Count(), pushed);
  // Only Render shows the new list, as a route that chooses nothing pushes no state.
  EXPECT_EQ(bar_.Render().filteritems_size(), 1);  // the list was fetched again
  EXPECT_EQ(bar_.Render().description(), "Favorites");
  bar_.SyncNavigationRoute("/maingrid");
  EXPECT_EQ(states.Last().description(), "");
  EXPECT_THAT(delegate_->Requests(),
              ElementsAre("SearchRequested(ro)", "SearchRequested(builtin:query_liked)",
                          "SearchRequested()"));
}

// The second delegate offers one filter, yet the three from the first stay, because SetDelegate
// fetches only while none are shown. Neither call pushes a state.
TEST_F(SearchBarViewModelTest, ASecondDelegateKeepsTheFiltersShown) {
  auto other = std::make_shared<testing::FakeSearchBarDelegate>();
  other->SetFilters({kFilters[2]});
  bar_.SetDelegate(other);
  EXPECT_EQ(bar_.Render().filteritems_size(), 3);
  EXPECT_EQ(states.Count(), 0u);
}

TEST_F(SearchBarViewModelTest, AReleasedRequestsAnswerIsDropped) {
  // Keeps the request inside the delegate, on its own thread, until the test opens the gate.
  delegate_->hook = [this](const base::Context&) { (void)gate_("held"); };
  auto [ctx, release] = base::WithCancel(base::Context::Background());
  bar_.HandleEventWithContext(ctx, BarTyped("rome"));
  clock_.Advance(kSearchSuggestionDelay);
  gate_.WaitUntilHeld();
  // Has to come before the gate opens; otherwise the request could finish under a live context and
  // its answer would count.
  release();  // the shell let its instance go
  gate_.Release();
  bar_.CancelPending();
  // Nothing more arrives: a second request (which the gate lets through) shows the first
  // one's end was seen.
  TypeAndWait("rom");
  // The first request did reach the delegate, but no SearchRequested(rome) follows it.
  EXPECT_THAT(delegate_->Requests(),
              ElementsAre("GetSearchAutocomplete(rome)", "GetSearchAutocomplete(rom)",
                          "SearchRequested(rom)"));
  // The one suggestion is that of "rom"; the dropped answer for "rome" would have brought two.
  EXPECT_EQ(states.Last().autocompleteitems_size(), 1);
}

TEST_F(SearchBarViewModelTest, ANewerTextCancelsARunningRequest) {
  delegate_->hook = [this](const base::Context& ctx) {
    // Keeps the first request's context: once that has ended, the second request no longer
    // replaces it.
    if (!seen_.Done()) seen_ = ctx;
    (void)gate_("held");
  };
  Send(BarTyped("rome"));
  clock_.Advance(kSearchSuggestionDelay);
  gate_.WaitUntilHeld();
  Send(BarTyped("ro"));  // a short text: searched at once
  // The context has ended by the time the event returns, while the request is still held at the
  // gate.
  EXPECT_TRUE(seen_.Done());
  gate_.Release();
  TypeAndWait("rom");
  EXPECT_THAT(delegate_->Requests(),
              ElementsAre("GetSearchAutocomplete(rome)", "SearchRequested(ro)",
                          "GetSearchAutocomplete(rom)", "SearchRequested(rom)"));
}

TEST(SearchBarWithoutDelegateTest, ChangesItsOwnState) {
  base::FakeClock clock;
  testing::WireRecorder<SearchBarState> states;
  SearchBarViewModel bar(clock);
  bar.SetHandler(states.Handler());
  bar.HandleEvent(BarTyped("rome"));
  // Focusing keeps the typed text. The clock is not advanced, so the request for "rome" never
  // comes due.
  bar.HandleEvent(BarButton("focus"));
  EXPECT_TRUE(states.Last().focused());
  EXPECT_EQ(states.Last().description(), "rome");
  EXPECT_FALSE(bar.SelectFilterByType("favorite"));
  EXPECT_THAT(states.Failures(), IsEmpty());
}

// A shell that only lists: the two functions serve the bar, and choosing an entry asks
// for no search (there is nothing to run it).
TEST(SearchBarOverFunctionsTest, TheFunctionsServeTheListsAndNoSearchIsRequested) {
  base::FakeClock clock;
  testing::WireRecorder<SearchBarState> states;
  // Declared before the bar, because the bar's function writes to it for as long as the bar lives.
  std::vector<std::string> asked;
  SearchBarViewModel bar(
      [] { return kFilters; },
      [&asked](const base::Context&, const std::string& text) {
        asked.push_back(text);
        return std::vector<SearchBarItemData>{{"location", "Rome", "builtin:labelid:1"}};
      },
      clock);
  bar.SetHandler(states.Handler());
  bar.HandleEvent(BarButton("focus"));
  EXPECT_EQ(states.Last().filteritems_size(), 3);
  EXPECT_TRUE(bar.SelectFilterByType("favorite"));
  EXPECT_EQ(states.Last().description(), "Favorites");

  // One function is enough to get a delegate; with two null ones the bar has none, and so no
  // filter to choose.
  SearchBarViewModel filters_only([] { return kFilters; }, nullptr, clock);
  EXPECT_TRUE(filters_only.SelectFilterByType("video"));
  SearchBarViewModel neither(nullptr, nullptr, clock);
  EXPECT_FALSE(neither.SelectFilterByType("video"));
  // Focusing and choosing ask for no suggestions; only a typed text would.
  EXPECT_THAT(asked, IsEmpty());
  EXPECT_THAT(states.Failures(), IsEmpty());
}

TEST(FuncSearchBarDelegateTest, AbsentFunctionsGiveEmptyListsAndDoNothing) {
  FuncSearchBarDelegate empty(nullptr, nullptr);
  EXPECT_THAT(empty.GetSearchFilter(), IsEmpty());
  EXPECT_THAT(empty.GetSearchAutocomplete(base::Context::Background(), "rome"), IsEmpty());
  // The check is that this returns without calling the empty function.
  empty.SearchRequested("rome");  // nothing to call

  std::vector<std::string> searched;
  FuncSearchBarDelegate searching(
      nullptr, nullptr, [&searched](const std::string& query) { searched.push_back(query); });
  searching.SearchRequested("builtin:videos");
  EXPECT_THAT(searched, ElementsAre("builtin:videos"));
}

}  // namespace
}  // namespace brendolax::screens
