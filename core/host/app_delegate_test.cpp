/*
 * Tests the route chosen for a widget's query directly, and the delegate itself through a whole
 * host: events are serialized, sent by instance id as the shell would send them, and their effect
 * is read from the core or from a recorded screen state.
 */
#include "core/host/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/host/testing/facade_host_fixture.h"
#include "core/host/testing/recording_handler.h"

namespace brendolax::host {
namespace {

TEST(WidgetMediaRouteTest, TheLikedAndOnThisDayQueriesHaveTheirOwnGrids) {
  EXPECT_EQ(WidgetMediaRoute("  builtin:query_liked\n"), "/maingrid/liked");
  EXPECT_EQ(WidgetMediaRoute("builtin:query_on_this_day"), "/maingrid/on_this_day");
  EXPECT_EQ(WidgetMediaRoute("builtin:query_hidden"), "/maingrid");
  EXPECT_EQ(WidgetMediaRoute("BUILTIN:QUERY_LIKED"), "/maingrid");
  EXPECT_EQ(WidgetMediaRoute(""), "/maingrid");
}

class AppDelegateTest : public ::testing::Test {
 protected:
  // The account and the onboarding flag are stored before the host opens. No handler is given for
  // "app", as the tests use this instance just to send events.
  AppDelegateTest() {
    f_.StoreAccount();
    f_.Store("syncOnboardingDone", "true");
    f_.Open();
    app_ = f_.host().AcquireViewModel("app", "", nullptr);
  }

  void Send(const AppEvent& event) {
    ASSERT_TRUE(f_.host().SendEventByID(app_, event.SerializeAsString()));
  }
  // Takes a plain number so that a test can send a value the enum does not name.
  AppEvent Network(int value) {
    AppEvent e;
    e.set_networkchanged(static_cast<::NetworkConnectivity>(value));
    return e;
  }

  testing::FacadeHostFixture f_;
  int64_t app_ = 0;
};

// The order of the pairs matters: 3 follows WIFI, so reading "wifi" again shows that the unknown
// value left the type as it was.
TEST_F(AppDelegateTest, TheNetworkSetsTheConnectionTypeAndUnknownValuesChangeNothing) {
  for (const auto& [value, type] : std::vector<std::pair<int, std::string>>{
           {::CELLULAR, "cellular"}, {::WIFI, "wifi"}, {3, "wifi"}, {::OFFLINE, "offline"}}) {
    Send(Network(value));
    EXPECT_EQ(facade::testing::Internals::Core(f_.facade()).last_connection_type(), type) << value;
  }
}

TEST_F(AppDelegateTest, AnOpenedShareLinkReachesTheReceivedShareScreenFromAnotherThread) {
  auto share = std::make_shared<testing::RecordingHandler<ReceiveShareState>>();
  f_.host().AcquireViewModel("receive_share", "", share);
  AppEvent shown;
  shown.set_navigationroute("/maingrid");
  Send(shown);

  AppEvent open;
  open.mutable_onintent()->set_name("open_receive_share");
  open.mutable_onintent()->set_param("https://share.example.org/s/1");
  Send(open);
  // Offline, the load ends in its error; the link stays pending until it is let go.
  ASSERT_TRUE(share->WaitFor([](const ReceiveShareState& s) {
    return s.shareurl() == "https://share.example.org/s/1" &&
           s.phase() == RECEIVE_SHARE_PHASE_ERROR;
  }));
  // The state that ended the load must have been delivered on a thread other than the one that
  // sent the event.
  EXPECT_NE(share->Threads().back(), std::this_thread::get_id());
}

}  // namespace
}  // namespace brendolax::host
