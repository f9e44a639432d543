// The timing line of every grid query, on the fake clock: slow queries at WARN, failed
// ones at ERROR with the error last, the rest at DEBUG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/viewmodels/testing/grid_harness.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::viewmodels {
namespace {

using testing::FakeGridLibrary;
using testing::GridHarness;
using ::testing::HasSubstr;
using testing::kNewest;

// Brings about all three outcomes in one grid: the hook makes the structure query slow and the ids
// query fail, and leaves the media page alone.
TEST(GridQueryLogTest, EachQueryIsTimedAndLoggedByHowItWent) {
  GridHarness h;
  h.library.SetMedia(FakeGridLibrary::DaySections({3, 2}, kNewest), " cats ");
  h.library.SetHook([&](const std::string& call) -> base::Result<> {
    // Time passes only here, so the structure query takes exactly 250 ms and the others 0 s.
    if (call.starts_with("structure")) h.clock.Advance(base::milliseconds(250));
    if (call.starts_with("ids")) return base::Error("disk I/O error");
    return base::Ok();
  });
  h.grid->SetContext(base::Context::Background(), " cats ", 0);
  h.grid->SelectSection(1);
  const std::string log = h.log.Text();
  // The count of 7 is five media and two headers. The query is logged trimmed, although it was set
  // with spaces around it.
  EXPECT_THAT(log, HasSubstr("level=WARN msg=\"grid query finished slowly\" "
                             "component=grid_viewmodel name=GetGridStructure duration=250ms "
                             "query=cats collection_id=0 grouping=day count=7 anchors=2\n"));
  // The visual limit of 7 includes both headers, which leaves a media limit of 5.
  EXPECT_THAT(log, HasSubstr("level=DEBUG msg=\"grid query finished\" component=grid_viewmodel "
                             "name=GetGridMediaPage duration=0s query=cats collection_id=0 "
                             "grouping=day visual_offset=0 visual_limit=7 media_offset=0 "
                             "media_limit=5 rows=5\n"));
  // The range 0..4 is the first header with its three media. The failed query still reports its
  // result attribute, as ids=0, ahead of the error.
  EXPECT_THAT(log, HasSubstr("level=ERROR msg=\"grid query failed\" component=grid_viewmodel "
                             "name=GetGridMediaIDsInVisualRange duration=0s query=cats "
                             "collection_id=0 grouping=day start=0 end_exclusive=4 ids=0 "
                             "err=\"disk I/O error\"\n"));
}

TEST(GridQueryLogTest, AQueryIsSlowFromTheFirstMomentPast200Ms) {
  for (const auto& [took, level] : std::vector<std::pair<base::Duration, std::string>>{
           {base::milliseconds(200), "level=DEBUG"},
           {base::milliseconds(200) + base::microseconds(1), "level=WARN"},
       }) {
    // A new harness for each case keeps the log of one duration out of the other's.
    GridHarness h;
    // Each library call moves the clock by the whole duration, so a query that makes one call is
    // measured at exactly that length.
    h.library.SetHook([&](const std::string&) -> base::Result<> {
      h.clock.Advance(took);
      return base::Ok();
    });
    h.Listen();
    // The text stops at "finished" because the slow message goes on with "slowly"; the level is
    // what tells the cases apart.
    EXPECT_THAT(h.log.Text(), HasSubstr(level + " msg=\"grid query finished")) << level;
  }
}

}  // namespace
}  // namespace brendolax::viewmodels
