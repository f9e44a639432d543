/*
 * Drives a complete host through its public calls and checks what a shell would see: instance ids,
 * encoded states, returned errors and log lines. Events go in as bytes made by Wire, and states
 * come back through a RecordingHandler, which also notes the thread that delivered them. For names
 * handled on the caller's thread the tests assert right after the call; for names with a thread of
 * their own they first wait on the handler, a gate or a fake delegate. The last tests cover Close,
 * which must end running work before it returns and refuse what comes later.
 */
#include "core/host/view_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/stop.h"
#include "core/host/testing/host_fixture.h"
#include "core/host/testing/recording_handler.h"
#include "core/viewmodels/screens/testing/fake_album_delegate.h"
#include "core/viewmodels/screens/testing/fake_search_bar_delegate.h"
#include "core/viewmodels/screens/testing/fake_search_categories_delegate.h"
#include "core/viewmodels/screens/testing/fake_settings_delegate.h"
#include "core/viewmodels/testing/gate.h"
#include "dtos.pb.h"

namespace brendolax::host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordingHandler;
using testing::Wire;

// Shared ownership lets the test go on reading the recorder while the host holds it as its
// callback, and after the host has unbound it.
template <class State>
std::shared_ptr<RecordingHandler<State>> Recorder() {
  return std::make_shared<RecordingHandler<State>>();
}

// A login event for one edit of the form; field names the input that changes, such as "email" or
// "password".
LoginEvent Typed(const std::string& field, const std::string& value) {
  LoginEvent event;
  event.mutable_textinput()->set_field(field);
  event.mutable_textinput()->set_value(value);
  return event;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa", at 0 and at 1.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// Starts each test with a fresh host for the fixture's default platform. host() asks the fixture
// on every call because a second Build replaces the object, so a reference kept across a Build
// would dangle.
class HostTest : public ::testing::Test {
 protected:
  HostTest() { f_.Build(); }
  ViewModels& host() { return f_.host(); }
  std::string Log() const { return f_.log().Text(); }

  testing::HostFixture f_;
};

// The ids run 1, 0, 2, 3: the unknown name gets 0 and uses no id up, and the released 2 is not
// given to the next login.
TEST_F(HostTest, InstanceIdsCountFromOneAndAreNeverHandedOutTwice) {
  EXPECT_EQ(host().AcquireViewModel("app", "", nullptr), 1);
  EXPECT_EQ(host().AcquireViewModel("no_such_screen", "/x", nullptr), 0);
  EXPECT_THAT(Log(), HasSubstr("unknown viewmodel requested"));
  EXPECT_THAT(Log(), HasSubstr("name=no_such_screen route=/x"));
  EXPECT_EQ(host().AcquireViewModel("login", "", nullptr), 2);

  host().ReleaseViewModel(2);
  host().ReleaseViewModel(2);  // nothing left to release
  EXPECT_EQ(host().AcquireViewModel("login", "", nullptr), 3);
  // Both releases of id 2 ran, but the second found nothing in the table and returned before its
  // log line.
  EXPECT_EQ(Occurrences(Log(), "ReleaseViewModel"), 1u);

  const base::Result<> sent = host().SendEventByID(2, "");
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().Message(), "unknown viewmodel instance: 2");
  EXPECT_EQ(host().GetCurrentStateByID(2), "");
  EXPECT_EQ(host().GetCurrentStateByID(0), "");
}

// Four threads acquire 50 instances each. With 200 different ids, a smallest of 1 and a largest of
// 200, the count has neither repeats nor gaps.
TEST_F(HostTest, ConcurrentAcquisitionsGetDistinctIds) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::vector<int64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int64_t id = host().AcquireViewModel("sync", "", Recorder<dto::SyncStateSnapshot>());
        // Each thread writes only its own list, and the lists are read after the join, so they
        // need no lock.
        ids[t].push_back(id);
        // Releasing 25 of each thread's 50 makes the table shrink and grow while the other threads
        // use it and states are being published.
        if (i % 2 == 0) host().ReleaseViewModel(id);
      }
    });
  }
  // A state published meanwhile reaches whichever handlers are bound.
  for (int i = 0; i < 20; ++i) host().SetLocalScanInProgress(i % 2 == 0);
  for (std::thread& thread : threads) thread.join();

  std::set<int64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), size_t{kThreads * kEach});
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kEach);
}

// States reach the shell encoded, on the thread of the change; the log shows the form
// with its secrets redacted.
TEST_F(HostTest, CallerThreadEventsPushTheirStateBeforeTheCallReturns) {
  const auto handler = Recorder<LoginState>();
  const int64_t id = host().AcquireViewModel("login", "", handler);
  EXPECT_EQ(handler->Count(), 0u) << "binding pushes nothing";

  ASSERT_TRUE(host().SendEventByID(id, Wire(Typed("email", "a@b.c"))).has_value());
  ASSERT_TRUE(host().SendEventByID(id, Wire(Typed("password", "hunter2"))).has_value());
  // Read without waiting: login events run on this thread, so both states have been delivered when
  // the second call returns.
  ASSERT_EQ(handler->Count(), 2u);
  EXPECT_EQ(handler->Last().email(), "a@b.c");
  EXPECT_EQ(handler->Last().password(), "hunter2");
  for (std::thread::id thread : handler->Threads()) EXPECT_EQ(thread, std::this_thread::get_id());

  LoginState current;
  ASSERT_TRUE(current.ParseFromString(host().GetCurrentStateByID(id)));
  EXPECT_EQ(current.password(), "hunter2");

  // The password did reach the handler and the current state in full, so it is the logging alone
  // that must hide it.
  EXPECT_THAT(Log(), Not(HasSubstr("hunter2")));
  EXPECT_THAT(Log(), HasSubstr("a@b.c"));
  EXPECT_THAT(Log(), HasSubstr("redacted"));
}

// The onboarding reset runs each time a handler is bound, before it is bound.
TEST_F(HostTest, PreparationRunsOnlyWhenAHandlerIsBound) {
  const auto first = Recorder<OnboardingState>();
  EXPECT_GE(host().SetHandler("onboarding", first), viewmodels::kFirstHandlerId);
  EXPECT_EQ(first->Count(), 0u);

  const int64_t bare = host().AcquireViewModel("onboarding", "", nullptr);
  // An acquisition without a handler skips BindHandler and with it the reset, so the first
  // recorder sees nothing.
  EXPECT_EQ(first->Count(), 0u);

  const auto second = Recorder<OnboardingState>();
  const int64_t bound = host().AcquireViewModel("onboarding", "", second);
  // Binding the second handler runs the reset while only the first is bound, so the first gets the
  // state and the second does not.
  EXPECT_EQ(first->Count(), 1u);
  EXPECT_EQ(second->Count(), 0u);

  host().ReleaseViewModel(bare);
  // The bare instance kept handler id 0, so its release does not try to unbind anything and logs
  // no result.
  EXPECT_THAT(Log(), Not(HasSubstr("UnsetHandler result")));
  host().ReleaseViewModel(bound);
  EXPECT_THAT(Log(), HasSubstr("UnsetHandler result\" name=onboarding handlerID=102 unset=true"));
}

// Stopping the indexer publishes a state, which the released instance still receives.
TEST_F(HostTest, ReleaseStepPublishesToTheReleasedInstanceBeforeItIsUnbound) {
  const auto handler = Recorder<SearchCategoriesState>();
  const int64_t id = host().AcquireViewModel("search_categories", "", handler);
  host().ReleaseViewModel(id);
  // Binding pushed nothing, so this one state came from the release step, which runs before the
  // handler is unbound.
  EXPECT_EQ(handler->Count(), 1u);
  f_.models().search_categories->CancelPendingWork();
  EXPECT_EQ(handler->Count(), 1u) << "unbound after the release";
}

TEST_F(HostTest, ThreadedNamesReturnBeforeTheViewModelHandlesTheEvent) {
  auto delegate = std::make_shared<screens::testing::FakeAlbumDelegate>();
  f_.models().album->SetDelegate(delegate);
  // Holds the delegate inside LoadPath. If the album event ran on the caller's thread,
  // SendEventByID would be stuck in the gate and the test would never reach the release.
  viewmodels::testing::Gate gate("LoadPath");
  delegate->hook = [&gate](const std::string& call) { (void)gate(call); };
  const auto handler = Recorder<AlbumState>();
  const int64_t id = host().AcquireViewModel("album", "", handler);

  AlbumEvent refresh;
  refresh.set_refresh(true);
  ASSERT_TRUE(host().SendEventByID(id, Wire(refresh)).has_value());
  gate.WaitUntilHeld();  // the load waits on another thread while the call has returned
  gate.Release();
  ASSERT_TRUE(handler->WaitFor([](const AlbumState& s) { return !s.is_loading(); }));
  // Checked after the wait, when the load has finished and its states have been recorded.
  for (std::thread::id thread : handler->Threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(HostTest, RefusedAndUndecodableEventsAnswerTheCaller) {
  const int64_t grid = host().AcquireViewModel("grid", "", nullptr);
  // Every byte has the continuation bit set, so the first protobuf tag never ends and parsing
  // fails. The caller gets the error although grid events are handled on another thread, which
  // means that decoding comes before the hand-over.
  const base::Result<> bad = host().SendEventByID(grid, "\xff\xff\xff");
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error().Message(), HasSubstr("failed to decode GridViewEvent"));
  EXPECT_THAT(Log(), HasSubstr("failed to unmarshal viewmodel event\" name=grid"));

  for (const char* name : {"sync", "upload"}) {
    // The byte is not a valid message either, so the expected text shows that the name is refused
    // before any decoding error could be reported.
    const base::Result<> refused = host().SendEvent(name, "\xff");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().Message(),
              std::string("viewmodel ") + name + " does not accept events");
  }
  const base::Result<> unknown = host().SendEvent("nope", "");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Message(), "unknown viewmodel: nope");
  EXPECT_EQ(host().GetCurrentState("nope"), "");
  // Zero is the answer for an unknown name and for a null handler alike, so a shell can test a
  // single value.
  EXPECT_EQ(host().SetHandler("nope", Recorder<AppState>()), 0);
  EXPECT_EQ(host().SetHandler("app", nullptr), 0);
  EXPECT_FALSE(host().UnsetHandler("nope", viewmodels::kFirstHandlerId));
}

// A protobuf message with no field set encodes to zero bytes, so an empty event decodes to one
// that asks for nothing and must not be taken for an error.
TEST_F(HostTest, EmptyEventsAreValid) {
  for (const char* name : {"app", "settings", "widget", "login"}) {
    EXPECT_TRUE(host().SendEvent(name, "").has_value()) << name;
  }
}

TEST_F(HostTest, NavigationRouteOfTheAppReachesTheGrid) {
  AppEvent event;
  event.set_navigationroute("/maingrid/liked");
  ASSERT_TRUE(host().SendEvent("app", Wire(event)).has_value());
  EXPECT_EQ(f_.models().grid->Render().context().query(), "builtin:query_liked");

  // Replaces the host with one for another platform. The same route event must succeed there too,
  // whether or not that platform has a grid to pass it to.
  f_.Build("desktop");
  EXPECT_TRUE(host().SendEvent("app", Wire(event)).has_value());
}

TEST_F(HostTest, AcquisitionPassesTheRouteToGridAndSearchBar) {
  const auto grid = Recorder<GridViewSnapshot>();
  // The route is applied during the acquisition itself, so the query can be checked at once
  // without sending an event.
  const int64_t id = host().AcquireViewModel("grid", "/maingrid/hidden", grid);
  EXPECT_EQ(f_.models().grid->Render().context().query(), "builtin:query_hidden");
  GridViewEvent columns;
  columns.set_setcolumncount(2);
  ASSERT_TRUE(host().SendEventByID(id, Wire(columns)).has_value());
  // Grid events run on a thread of the host, so the new column count has to be waited for.
  ASSERT_TRUE(grid->WaitFor([](const GridViewSnapshot& s) { return s.columncount() == 2; }));
  // The grid's log line is its summary, not every entry.
  EXPECT_THAT(Log(), HasSubstr("name=grid state=\"visibleRange:{start:"));

  SearchBarEvent typed;
  typed.set_texttyped("ab");
  ASSERT_TRUE(host().SendEvent("search_bar", Wire(typed)).has_value());
  // An empty route is not passed on, so the typed "ab" stays; the acquisition below with
  // "/maingrid" does pass one on and the text is cleared.
  host().AcquireViewModel("search_bar", "", nullptr);
  EXPECT_EQ(f_.models().search_bar->Render().description(), "ab");
  host().AcquireViewModel("search_bar", "/maingrid", nullptr);
  EXPECT_EQ(f_.models().search_bar->Render().description(), "");
}

// No delegate is set, so the refresh cannot succeed. The event itself is still accepted: the
// failure travels in the widget's state and not in the result of SendEventByID.
TEST_F(HostTest, WidgetRefreshRunsOnTheCallerThreadAndShowsItsFailure) {
  const auto handler = Recorder<WidgetState>();
  const int64_t id = host().AcquireViewModel("widget", "", handler);
  WidgetEvent event;
  event.set_refreshquery("builtin:query_liked");
  event.set_item_count(0);
  ASSERT_TRUE(host().SendEventByID(id, Wire(event)).has_value());
  // At least one state, because a loading state may come before the final one; only the last is
  // checked.
  ASSERT_GE(handler->Count(), 1u);
  EXPECT_FALSE(handler->Last().loading());
  EXPECT_EQ(handler->Last().error_message(), "widget delegate unavailable");
  for (std::thread::id thread : handler->Threads()) EXPECT_EQ(thread, std::this_thread::get_id());
}

// The setting id is a folder path, and the delegate's answer to that toggle must come back through
// the binding as the result of SendEvent, with its message unchanged.
TEST_F(HostTest, SettingsReturnTheErrorOfAFolderToggle) {
  auto delegate = std::make_shared<screens::testing::FakeSettingsDelegate>();
  delegate->folder_answer = base::Error("folder is gone");
  f_.models().settings->SetDelegate(delegate);
  SettingsAction action;
  action.mutable_toggle()->set_setting_id("/photos/2024");
  action.mutable_toggle()->set_setting_value(true);
  const base::Result<> toggled = host().SendEvent("settings", Wire(action));
  ASSERT_FALSE(toggled.has_value());
  EXPECT_EQ(toggled.error().Message(), "folder is gone");
}

TEST_F(HostTest, LocalScanSetsTheSyncPhaseOnTheCallingThread) {
  const auto handler = Recorder<dto::SyncStateSnapshot>();
  host().SetHandler("sync", handler);
  // Taken before any scan as the text to compare with: a new host must show the same message as
  // one whose scan has finished.
  const std::string finished = f_.models().sync->Render().message();
  host().SetLocalScanInProgress(true);
  // No wait is needed, since the phase is set and its state delivered within the call.
  ASSERT_EQ(handler->Count(), 1u);
  EXPECT_NE(handler->Last().message(), finished);
  EXPECT_EQ(handler->Threads().front(), std::this_thread::get_id());
  host().SetLocalScanInProgress(false);
  EXPECT_EQ(handler->Last().message(), finished);
}

// Stops the program from within a state delivery, the deepest point a shell's own code is called
// from during an event.
class StoppingHandler : public CallbackHandler {
 public:
  void Handle(const std::string&) override { base::StopProgram("shell broke its promise"); }
};

// The stop unwinds from the handler through the view model and the binding up to RecoverFunction,
// which turns it into the error returned here.
TEST_F(HostTest, AStopInsideAnOperationIsCaughtAndReported) {
  const int64_t id = host().AcquireViewModel("login", "", std::make_shared<StoppingHandler>());
  const base::Result<> sent = host().SendEventByID(id, Wire(Typed("email", "a@b.c")));
  ASSERT_FALSE(sent.has_value());
  EXPECT_THAT(sent.error().Message(), HasSubstr("shell broke its promise"));
  // The host stays usable after the stop: the table still accepts an instance, and the next id
  // follows directly.
  EXPECT_EQ(host().AcquireViewModel("login", "", nullptr), id + 1);
}

// The core keeps the view models after the host, so their own workers must end with it:
// what was asked before Close has run when it returns, and nothing asked later reaches
// a delegate.
TEST_F(HostTest, CloseEndsTheViewModelsWorkersBeforeItReturns) {
  const auto settings = std::make_shared<screens::testing::FakeSettingsDelegate>();
  f_.models().settings->SetDelegate(settings);
  const auto search = std::make_shared<screens::testing::FakeSearchCategoriesDelegate>();
  f_.models().search_categories->SetDelegate(search);

  const auto screen = Recorder<SettingsState>();
  host().SetHandler("settings", screen);
  SettingsAction logout;
  logout.mutable_click()->set_id("logout");
  ASSERT_TRUE(host().SendEvent("settings", Wire(logout)).has_value());
  // The click runs on a thread of its own; the spinner shows once its forward is queued.
  ASSERT_TRUE(screen->WaitFor([](const SettingsState& s) { return s.is_logout_loading(); }));
  // Sent only after the spinner has shown, so the logout forward is queued ahead of this one and
  // the order expected below is fixed.
  SettingsAction map;
  map.mutable_toggle()->set_setting_id("showMap");
  map.mutable_toggle()->set_setting_value(true);
  ASSERT_TRUE(host().SendEvent("settings", Wire(map)).has_value());
  SearchCategoriesEvent index;
  index.set_trigger_indexer(true);
  ASSERT_TRUE(host().SendEvent("search_categories", Wire(index)).has_value());
  // Events of this name are handled on a host thread, so SendEvent may return before the indexer
  // is asked. Without this wait, Close could come first and the run expected below might be
  // missing.
  search->WaitForRun(0);

  host().Close();
  const std::vector<std::string> forwarded = {"LogoutRequested", "SettingChanged(showMap,true)"};
  // Compared straight after Close with no wait of its own: both forwards must have finished by
  // then.
  EXPECT_EQ(settings->log.Calls(), forwarded);
  EXPECT_FALSE(f_.models().search_categories->Render().is_indexer_running());

  // As the core might still ask, after the host has gone.
  ASSERT_TRUE(f_.models().settings->ToggleSetting("backupVideos", true, "").has_value());
  f_.models().search_categories->PreloadInBackground();
  f_.models().settings->Close();  // waits for whatever was started
  f_.models().search_categories->Close();
  EXPECT_EQ(settings->log.Calls(), forwarded);
  EXPECT_EQ(search->log.Calls(), std::vector<std::string>{"RunIndexer"});
}

// A search typed just before Close asks for its suggestions on a thread of its own: Close
// ends that request and waits for it, so nothing of it reaches the core after the host.
TEST_F(HostTest, CloseEndsTheSearchBarsSuggestionRequestBeforeItReturns) {
  const auto search = std::make_shared<screens::testing::FakeSearchBarDelegate>();
  // Set by the request's thread and awaited by the test. A promise can be fulfilled only once, so
  // a second request would throw here.
  std::promise<void> asked;
  // Written on the request's thread and read by the test's, hence atomic. The hook holds these
  // locals by reference, which works because Close waits for the request before they go out of
  // scope.
  std::atomic<bool> ended_by_close = false;
  search->hook = [&](const base::Context& ctx) {
    // True when the context ends during the wait and false when the 30 seconds run out, which
    // tells a cancelled request from one that was left alone.
    asked.set_value();
    // Bounded only so that a request nobody ends cannot hold the test for ever.
    ended_by_close = ctx.WaitFor(std::chrono::seconds(30));
  };
  f_.models().search_bar->SetDelegate(search);
  SearchBarEvent typed;
  typed.set_texttyped("sunset");
  ASSERT_TRUE(host().SendEvent("search_bar", Wire(typed)).has_value());
  // Without this wait Close could come before the request starts, and there would be nothing for
  // it to end.
  asked.get_future().wait();  // the quiet time has passed

  host().Close();
  EXPECT_TRUE(ended_by_close);
  EXPECT_THAT(search->Requests(), ::testing::ElementsAre("GetSearchAutocomplete(sunset)"));
}

// Close leaves the instance in the table, so the id is still found and the error is that of its
// ended context, not the one for an unknown instance.
TEST_F(HostTest, ClosedHostRefusesEvents) {
  const int64_t id = host().AcquireViewModel("album", "", nullptr);
  host().Close();
  const base::Result<> sent = host().SendEventByID(id, "");
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().Message(), "context canceled");
}

}  // namespace
}  // namespace brendolax::host
