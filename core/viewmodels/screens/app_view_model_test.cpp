/*
 * Drives the app view model with shell events and direct calls, then checks the two things that
 * come out: the states pushed to the handler and the calls logged by a fake delegate. Counting
 * states matters as much as reading them, because some operations push even when nothing changed
 * while others must push nothing. One fixture starts on the main grid, where intents pass, and a
 * derived one on the login route, where they are held back. The intent parser is also tested
 * alone.
 */
#include "core/viewmodels/screens/app_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "core/viewmodels/screens/testing/fake_app_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"
#include "core/viewmodels/screens/widget_media_intent.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

AppEvent RouteReport(const std::string& route) {
  AppEvent event;
  event.set_navigationroute(route);
  return event;
}

AppEvent IntentEvent(const std::string& name, const std::string& param = "") {
  AppEvent event;
  event.mutable_onintent()->set_name(name);
  event.mutable_onintent()->set_param(param);
  return event;
}

class AppViewModelTest : public testing::RecordedStatesTest<AppState> {
 protected:
  // The body runs after all member initialisers, so delegate_ is already set here although it is
  // declared after app_. Installing the handler adds no state to the count, as the tests that
  // expect zero states rely on.
  explicit AppViewModelTest(const std::string& initial = "/maingrid") : app_(initial) {
    app_.SetDelegate(delegate_);
    app_.SetHandler(states.Handler());
  }

  AppViewModel app_;
  std::shared_ptr<testing::FakeAppDelegate> delegate_ =
      std::make_shared<testing::FakeAppDelegate>();
};

TEST_F(AppViewModelTest, ANewerNavigationReplacesThePendingOneUntilTheShellShowsItsRoute) {
  app_.NavigateTo("/maingrid", "", true);
  ASSERT_TRUE(states.Last().has_pendingnavigation());
  EXPECT_EQ(states.Last().pendingnavigation().ShortDebugString(),
            R"(route: "/maingrid" reset_back_stack: true seq: 1)");
  EXPECT_EQ(states.Last().initialroute(), "/maingrid");

  app_.NavigateTo("/maingrid", "on_this_day", false);
  // The text form leaves out fields at their default, so a false reset_back_stack does not appear.
  EXPECT_EQ(states.Last().pendingnavigation().ShortDebugString(),
            R"(route: "/maingrid/on_this_day" seq: 2)");

  // Only the exact route confirms; every report pushes a state.
  app_.HandleEvent(RouteReport("/maingrid"));
  // Two navigations and one report that confirmed nothing make three states.
  EXPECT_EQ(states.Count(), 3u);
  EXPECT_TRUE(states.Last().has_pendingnavigation());
  app_.HandleEvent(RouteReport("/maingrid/on_this_day"));
  EXPECT_FALSE(states.Last().has_pendingnavigation());
  // Nothing is pending any more, yet the repeated report still pushes the fifth state.
  app_.HandleEvent(RouteReport("/maingrid/on_this_day"));
  EXPECT_EQ(states.Count(), 5u);
}

TEST_F(AppViewModelTest, TellsWhetherANavigationElsewhereIsPending) {
  EXPECT_FALSE(app_.HasPendingNavigationOtherThan("/maingrid"));
  app_.NavigateTo("/maingrid", "", false);
  EXPECT_FALSE(app_.HasPendingNavigationOtherThan("/maingrid"));
  app_.NavigateTo("/maingrid", "on_this_day", false);
  // The param is part of the compared text, so "/maingrid/on_this_day" counts as elsewhere.
  EXPECT_TRUE(app_.HasPendingNavigationOtherThan("/maingrid"));
  EXPECT_EQ(states.Count(), 2u);  // asking pushes nothing
}

TEST_F(AppViewModelTest, WidgetIntentsOpenTheirMediumOnlyWithAPositiveId) {
  // Eleven params give four calls. "|7" opens with an empty query, "0" and "-5" are numbers but
  // not positive, and the last one is too large for 64 bits and is held at the maximum, which
  // still counts as an id.
  for (const char* param : {"builtin:query_liked|42", "42", "|7", "0", "-5", "abc", "a|b", "",
                            "4 2", "42|", "99999999999999999999"}) {
    app_.HandleEvent(IntentEvent("open_widget_media", param));
  }
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("OpenWidgetMedia(builtin:query_liked,42)", "OpenWidgetMedia(,42)",
                          "OpenWidgetMedia(,7)", "OpenWidgetMedia(,9223372036854775807)"));
  // Opening a medium is left to the delegate alone and changes nothing in AppState.
  EXPECT_EQ(states.Count(), 0u);
}

TEST(WidgetMediaIntentTest, CutsAtTheFirstBarAndReadsAWholeSignedNumber) {
  struct Case {
    const char* param;
    const char* query;
    int64_t id;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // With "q|r|12" the query is "q" and the rest, "r|12", is no number, so the id is 0 while the
  // query is kept. Numbers beyond either end of the range stop at that end instead of becoming 0.
  for (const Case& c : {
           Case{"q|12", "q", 12},
           Case{"q|r|12", "q", 0},
           Case{"+12", "", 12},
           Case{"-12", "", -12},
           Case{"+-12", "", 0},
           Case{"--1", "", 0},
           Case{"12x", "", 0},
           Case{" 12", "", 0},
           Case{"-", "", 0},
           Case{"9223372036854775807", "", kMax},
           Case{"9223372036854775808", "", kMax},
           Case{"-99999999999999999999", "", kMin},
       }) {
    const WidgetMediaTarget target = ParseWidgetMediaIntent(c.param);
    EXPECT_EQ(target.query, c.query) << c.param;
    EXPECT_EQ(target.media_id, c.id) << c.param;
  }
}

TEST_F(AppViewModelTest, AReceivedShareLinkIsShownAndLoadedUntilCleared) {
  app_.HandleEvent(IntentEvent("open_receive_share", "https://share/abc"));
  EXPECT_EQ(states.Last().receiveshareurl(), "https://share/abc");
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("OpenShare(https://share/abc)"));
  app_.HandleEvent(IntentEvent("clear_receive_share"));
  EXPECT_EQ(states.Last().receiveshareurl(), "");
}

TEST_F(AppViewModelTest, OnThisDayIntentResetsTheBackStack) {
  // A reported route takes the place of the initial one in the check that holds intents back.
  app_.HandleEvent(RouteReport("/searchcategories"));
  app_.HandleEvent(IntentEvent("navigate_on_this_day"));
  EXPECT_EQ(states.Last().pendingnavigation().ShortDebugString(),
            R"(route: "/maingrid/on_this_day" reset_back_stack: true seq: 1)");
}

TEST_F(AppViewModelTest, LifecycleAndNetworkGoToTheCoreWithoutAState) {
  AppEvent resumed, suspended, other, cellular;
  resumed.set_applifecycle(APP_RESUMED);
  suspended.set_applifecycle(APP_SUSPENDED);
  // A value other than the two handled ones must reach neither delegate method.
  other.set_applifecycle(static_cast<AppLifecycle>(7));
  cellular.set_networkchanged(CELLULAR);
  // The last event has no payload, so five events lead to three calls.
  for (const AppEvent& e : {resumed, suspended, other, cellular, AppEvent()}) app_.HandleEvent(e);
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("AppResumed", "AppSuspended", "NetworkChanged(1)"));
  EXPECT_EQ(states.Count(), 0u);
}

TEST_F(AppViewModelTest, WakeLockFollowsTheCoreAndPushesEachTime) {
  app_.SetWakeLockActive(true);
  app_.SetWakeLockActive(true);
  // The second call sets the value already held and is still pushed.
  EXPECT_EQ(states.Count(), 2u);
  EXPECT_TRUE(states.Last().wakelockactive());
  app_.SetWakeLockActive(false);
  EXPECT_FALSE(states.Last().wakelockactive());
}

TEST_F(AppViewModelTest, NavigationsFromManyThreadsGetDistinctNumbers) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) app_.NavigateTo("/album", std::to_string(i), false);
    });
  }
  for (auto& t : threads) t.join();
  // The last command stored carries the highest number, 4 * 50 = 200, only if no increment was
  // lost between threads. Reading after the joins makes sure that all navigations are done.
  EXPECT_EQ(app_.Render().pendingnavigation().seq(), kThreads * kEach);
}

// Until the shell has shown the main screens, outside intents but clearing are dropped.
class AppViewModelOnLoginTest : public AppViewModelTest {
 protected:
  // No route has been reported yet at this point, so the initial "/login" decides.
  AppViewModelOnLoginTest() : AppViewModelTest("/login") {}
};

TEST_F(AppViewModelOnLoginTest, IntentsWaitForTheMainScreensAndMalformedOnesGoNowhere) {
  app_.HandleEvent(IntentEvent("open_receive_share", "https://share/abc"));
  app_.HandleEvent(IntentEvent("navigate_on_this_day"));
  app_.HandleEvent(IntentEvent("open_widget_media", "42"));
  // All three intents returned before changing a field or reaching the delegate.
  EXPECT_EQ(states.Count(), 0u);
  app_.HandleEvent(IntentEvent("clear_receive_share"));
  // Clearing pushes a state although there was no link to clear.
  EXPECT_EQ(states.Count(), 1u);

  // Only the exact texts block.
  app_.HandleEvent(RouteReport("/onboarding/x"));
  // From here the route no longer blocks, so the silence below comes from the intents themselves:
  // two params without a number, a name with a trailing space and an empty name.
  app_.HandleEvent(IntentEvent("open_widget_media", "builtin:query_liked|abc"));
  app_.HandleEvent(IntentEvent("open_widget_media", "builtin:query_liked"));
  app_.HandleEvent(IntentEvent("navigate_on_this_day ", ""));
  app_.HandleEvent(IntentEvent("", "42"));
  EXPECT_THAT(delegate_->log.Calls(), IsEmpty());
  // The "navigate_on_this_day" sent on the login route was not kept for later either.
  EXPECT_FALSE(app_.Render().has_pendingnavigation());
  // The exact name passes on the same route, which shows that the trailing space alone stopped the
  // earlier one.
  app_.HandleEvent(IntentEvent("navigate_on_this_day"));
  EXPECT_EQ(app_.Render().pendingnavigation().route(), "/maingrid/on_this_day");
}

}  // namespace
}  // namespace brendolax::screens
