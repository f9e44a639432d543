/*
 * Drives a widget view model with refresh events and compares two records: the calls its delegate
 * logged and the states it sent to its handler. An event is handled on the calling thread, which
 * stays blocked while an image is missing. Tests of that wait therefore run the refresh on a
 * second thread and end it by reporting the media, moving the clock or cancelling the context. The
 * delegate's log also serves as the signal between the threads, because a test acts only after the
 * log has reached a known length.
 */
#include "core/viewmodels/screens/widget_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/context.h"
#include "core/base/fake_clock.h"
#include "core/viewmodels/screens/testing/fake_widget_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;

WidgetEvent RefreshEvent(int count, const std::string& query = "builtin:query_liked") {
  WidgetEvent event;
  event.set_refreshquery(query);
  event.set_item_count(count);
  return event;
}

// Keeps the order of the items, so an ElementsAre on the result checks the order as well as the
// set.
std::vector<int64_t> ShownIds(const WidgetState& state) {
  std::vector<int64_t> ids;
  for (const WidgetMediaItem& item : state.items()) ids.push_back(item.media_id());
  return ids;
}

// The clock is declared before the widget because the widget is built from it and must be
// destroyed first. The delegate comes last, yet it is ready when the constructor body hands it
// over.
class WidgetViewModelTest : public testing::RecordedStatesTest<WidgetState> {
 protected:
  WidgetViewModelTest() {
    widget_.SetHandler(states.Handler());
    widget_.SetDelegate(delegate_);
  }

  void Refresh(int count = 3, const base::Context& ctx = base::Context::Background()) {
    widget_.HandleEventWithContext(ctx, RefreshEvent(count));
  }
  // Runs a refresh on a thread of its own and waits until its wait has looked at the
  // cache once.
  std::thread RefreshWaiting(const base::Context& ctx = base::Context::Background()) {
    // The context is captured by value: the default argument is a temporary that is gone when the
    // caller's statement ends, while the thread runs on.
    std::thread refresh([this, ctx] { Refresh(3, ctx); });
    // An ASSERT cannot be used in a function that returns a value, and the caller needs the thread
    // back to join it even when this fails.
    EXPECT_TRUE(delegate_->log.WaitFor(2));  // LoadRandomMedia, then the first look
    return refresh;
  }

  base::FakeClock clock_;
  WidgetViewModel widget_{clock_};
  std::shared_ptr<testing::FakeWidgetDelegate> delegate_ =
      std::make_shared<testing::FakeWidgetDelegate>();
};

TEST_F(WidgetViewModelTest, AsksForOneToTwentyFourMedia) {
  delegate_->media = std::vector<WidgetMediaData>{{1, "/c/1.jpg", "May 1, 2024"}};
  // Both ends of the range: 0 is raised to 1 and 100 lowered to 24.
  Refresh(0);
  Refresh(100);
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("LoadRandomMedia(builtin:query_liked,1)",
                                                  "LoadRandomMedia(builtin:query_liked,24)"));
  // Loading shows over the items of the refresh before.
  ASSERT_EQ(states.Count(), 4u);
  // Each refresh sends two states, loading and then the result, so index 2 is the loading state of
  // the second refresh.
  EXPECT_TRUE(states.All()[2].loading());
  EXPECT_THAT(ShownIds(states.All()[2]), ElementsAre(1));
  EXPECT_EQ(states.Last().items(0).ShortDebugString(),
            R"(media_id: 1 image_url: "/c/1.jpg" label: "May 1, 2024")");
}

TEST_F(WidgetViewModelTest, FailuresShowTheirTextWithoutItems) {
  struct Case {
    bool logged_in;
    base::Result<std::vector<WidgetMediaData>> media;
    const char* error;
  };
  // The first case has media that could be shown, so its error can only come from the login check.
  for (Case& c : std::vector<Case>{
           {false, std::vector<WidgetMediaData>{{1, "/c/1.jpg", ""}}, "not_logged_in"},
           {true, base::Error("no such query"), "no such query"},
           {true, std::vector<WidgetMediaData>{}, "no_media"},
           {true, std::vector<WidgetMediaData>{{0, "/c/0.jpg", ""}}, "image_unavailable"},
       }) {
    delegate_->logged_in = c.logged_in;
    delegate_->media = std::move(c.media);
    Refresh();
    EXPECT_EQ(states.Last().error_message(), c.error);
    EXPECT_FALSE(states.Last().loading());
    EXPECT_EQ(states.Last().items_size(), 0);
  }
  // An id of 0 is never awaited.
  EXPECT_EQ(delegate_->log.Calls().size(), 3u);
}

TEST(WidgetWithoutDelegateTest, SaysSo) {
  WidgetViewModel widget;
  widget.HandleEventWithContext(base::Context::Background(), RefreshEvent(3));
  // An event without a query must leave the message in place too.
  widget.HandleEventWithContext(base::Context::Background(), WidgetEvent());
  EXPECT_EQ(widget.Render().error_message(), "widget delegate unavailable");
  widget.MediaChanged(1);  // nothing waits: returns at once
}

TEST_F(WidgetViewModelTest, AMissingImageIsAwaitedUntilTheCacheReportsIt) {
  delegate_->media =
      std::vector<WidgetMediaData>{{1, "/c/1.jpg", "a"}, {2, "", "b"}, {3, "/c/3.jpg", "c\xff"}};
  std::thread refresh = RefreshWaiting();
  widget_.MediaChanged(7);  // not awaited
  // The path goes into the cache before the report, since the woken refresh looks there again and
  // would otherwise still find nothing.
  delegate_->Cache(2, "/c/2.jpg");
  widget_.MediaChanged(2);
  refresh.join();
  // The late image keeps its place between the other two.
  EXPECT_THAT(ShownIds(states.Last()), ElementsAre(1, 2, 3));
  EXPECT_EQ(states.Last().items(1).image_url(), "/c/2.jpg");
  // The byte 0xff is not valid UTF-8, and the label arrives without it.
  EXPECT_EQ(states.Last().items(2).label(), "c");
  EXPECT_EQ(states.Last().error_message(), "");
}

TEST_F(WidgetViewModelTest, AfterTenSecondsTheMediaWithImagesShow) {
  delegate_->media =
      std::vector<WidgetMediaData>{{1, "/c/1.jpg", "a"}, {2, "", "b"}, {3, "/c/3.jpg", "c"}};
  std::thread refresh = RefreshWaiting();
  clock_.Advance(base::seconds(10));
  refresh.join();
  EXPECT_THAT(ShownIds(states.Last()), ElementsAre(1, 3));

  // When no image comes, nothing shows.
  delegate_->media = std::vector<WidgetMediaData>{{4, "", "d"}};
  // RefreshWaiting would not wait here, because the log already holds the two entries of the first
  // refresh. Its load and first look bring the count to four.
  refresh = std::thread([this] { Refresh(); });
  ASSERT_TRUE(delegate_->log.WaitFor(4));
  clock_.Advance(base::seconds(10));
  refresh.join();
  EXPECT_EQ(states.Last().error_message(), "image_unavailable");
  widget_.MediaChanged(4);  // the wait is over: nothing to wake
}

TEST_F(WidgetViewModelTest, ACancelledRefreshStopsWaiting) {
  delegate_->media = std::vector<WidgetMediaData>{{1, "/c/1.jpg", "a"}, {2, "", "b"}};
  base::CancellableContext ctx = base::WithCancel(base::Context::Background());
  std::thread refresh = RefreshWaiting(ctx.ctx);
  ctx.cancel();
  refresh.join();
  // Cancelling still shows the media that have an image, and not an error.
  EXPECT_THAT(ShownIds(states.Last()), ElementsAre(1));
}

}  // namespace
}  // namespace brendolax::screens
