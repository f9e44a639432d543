// The prefetch order around the viewer's medium and how a page is built.
#include "core/viewmodels/viewer/viewer_page_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/viewmodels/testing/fake_grid_delegate.h"

namespace brendolax::viewmodels {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Pages at media indexes [first, last], each with the id 100 + its index.
std::vector<ViewerPage> Pages(int64_t first, int64_t last) {
  std::vector<ViewerPage> pages;
  for (int64_t m = first; m <= last; ++m) {
    ViewerPage& p = pages.emplace_back();
    p.id = 100 + m;
    p.page.set_mediaindex(m);
  }
  return pages;
}

// The expected lists start with the current medium, then go from near to far on the side of
// travel, then on the other side. With a direction they reach eight ahead and two behind; with 0,
// four to each side, higher indexes first.
TEST(ViewerPrefetchTest, TheWayOfTravelComesFirstAndTheMediumLeftLast) {
  struct Case {
    int64_t first, last, current;
    int direction;
    std::vector<int64_t> indexes;
  };
  // Travelling back from 2 in [0, 10] gives 1 and 0, where the pages end, then only 3 and 4: what
  // is missing ahead is not made up for on the other side.
  for (const Case& c : std::vector<Case>{
           {5, 20, 10, 1, {10, 11, 12, 13, 14, 15, 16, 17, 18, 9, 8}},
           {8, 16, 10, 1, {10, 11, 12, 13, 14, 15, 16, 9, 8}},  // 17, 18 outside
           {0, 10, 2, -1, {2, 1, 0, 3, 4}},
           {0, 3, 0, 0, {0, 1, 2, 3}},
           {0, 20, 10, 0, {10, 11, 12, 13, 14, 9, 8, 7, 6}},
       }) {
    std::vector<int64_t> ids;
    for (int64_t m : c.indexes) ids.push_back(100 + m);
    EXPECT_THAT(ViewerPrefetchIDsFromPageItems(Pages(c.first, c.last), c.current, c.direction),
                ElementsAreArray(ids))
        << c.current << " " << c.direction;
  }
  std::vector<ViewerPage> with_gap = Pages(0, 2);
  with_gap[1].id = 0;  // never prefetched
  // The page without an id is skipped and does not end the walk, so 102 beyond it still comes.
  EXPECT_THAT(ViewerPrefetchIDsFromPageItems(with_gap, 0, 0), ElementsAreArray({100, 102}));
}

TEST(ViewerPrefetchTest, EachMediumIsAskedForOnceUntilTheContextEnds) {
  testing::FakeGridDelegate delegate;
  // The 0 is dropped and the second 4 is not asked for again; the rest keep their order.
  PrefetchViewerMediaWithContext(base::Context::Background(), &delegate, {4, 0, 5, 4, 6});
  EXPECT_THAT(delegate.TakePrefetches(), ElementsAreArray({4, 5, 6}));

  // Neither an ended context nor a null delegate may lead to a request. The check below counts on
  // the earlier TakePrefetches having emptied the record.
  base::CancellableContext ended = base::WithCancel(base::Context::Background());
  ended.cancel();
  PrefetchViewerMediaWithContext(ended.ctx, &delegate, {4, 5});
  PrefetchViewerMediaWithContext(base::Context::Background(), nullptr, {4});
  EXPECT_THAT(delegate.TakePrefetches(), IsEmpty());
}

TEST(ViewerPageTest, APageShowsTheMediumAsTheCoreDescribesIt) {
  testing::FakeGridDelegate delegate;
  delegate.SetMediaUrl(7, "/cache/7.webp");
  delegate.SetPageSource(
      7, {.media_type = 1, .loading = false, .media_locator = "/media/7.mp4", .duration = "0:42"});
  struct Case {
    int64_t state;
    bool hidden, blur_hidden;
    bool trashed, blur;
  };
  // Of the states tried only 2 counts as trashed. Blur needs both flags: the second row has them,
  // the first and third have one each and stay clear.
  for (const Case& c : std::vector<Case>{{2, false, true, true, false},
                                         {1, true, true, false, true},
                                         {1, true, false, false, false},
                                         {3, false, true, false, false}}) {
    delegate.SetItem(7, {.hidden = c.hidden, .state = c.state, .owned_by_me = true});
    const ViewerPage p = BuildViewerPageItem(&delegate, 7, 12, c.blur_hidden, 0);
    EXPECT_EQ(p.page.istrashed(), c.trashed) << c.state;
    EXPECT_EQ(p.page.blur(), c.blur) << c.hidden << c.blur_hidden;
    EXPECT_EQ(p.page.ishidden(), c.hidden);
  }
  // The item is still the one the last row set. The type passed is 0 and 1 is expected: the
  // delegate's page source wins over the argument.
  const ViewerPage p = BuildViewerPageItem(&delegate, 7, 12, true, 0);
  EXPECT_EQ(p.id, 7);
  EXPECT_EQ(p.page.mediaid(), 7);
  EXPECT_EQ(p.page.mediaindex(), 12);
  EXPECT_EQ(p.page.mediaurl(), "/cache/7.webp");
  EXPECT_EQ(p.page.mediatype(), 1);
  EXPECT_FALSE(p.page.loading());
  EXPECT_EQ(p.page.medialocator(), "/media/7.mp4");
  EXPECT_EQ(p.page.duration(), "0:42");
  EXPECT_TRUE(p.page.mediaownedbyuser());

  // With no delegate to ask, the passed type 2 stands and the page counts as loading.
  const ViewerPage bare = BuildViewerPageItem(nullptr, 7, 12, true, 2);
  EXPECT_EQ(bare.page.mediatype(), 2);
  EXPECT_TRUE(bare.page.loading());
  EXPECT_EQ(bare.page.mediaurl(), "");
}

}  // namespace
}  // namespace brendolax::viewmodels
