/*
 * Runs the edits against a logged-in library fixture and looks at what they leave behind: the
 * stored record, the row's time, sort key and dirty mark, the state of its labels and the number
 * of syncs requested. Add stores a medium, Label attaches a search label to it and RelationState
 * reads that relation back. Cases that must change nothing compare the record with its earlier
 * value and expect the sync count to stand still.
 */
#include "core/library/metadata_edits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/library/testing/library_fixture.h"
#include "core/utils/number/sort_order.h"

namespace brendolax::library {
namespace {

using ::testing::HasSubstr;

const base::Context kEditCtx = base::Context::Background();

class MetadataEditsTest : public ::testing::Test {
 protected:
  MetadataEditsTest() { f_.LogIn(); }

  // Without a record the row has no metadata at all, which the edits refuse. A shared medium also
  // gets another account as its owner.
  int64_t Add(std::optional<api::MediaMetaData> record, bool from_share = false) {
    db::Medium m{.state = 1};
    if (record) m.meta_data = *db::EncodeMetaData(*record);
    m.from_share = from_share;
    if (from_share) m.owner_id = testing::kOtherAccountId;
    return f_.Add(m);
  }
  // The two dereferences unwrap first the result and then the optional record, so the medium must
  // have one.
  api::MediaMetaData Record(int64_t id) { return **f_.Stored(id).GetMetaData(); }
  // The state of the medium's relation to a new label of the type.
  int64_t Label(int64_t id, int64_t type) {
    // The label is named after its type, "l0" for a time and "l1" for a place.
    auto label =
        f_.repo().InsertSearchLabel(kEditCtx, 1, type, "l" + std::to_string(type), 0, true);
    EXPECT_TRUE(f_.repo().InsertSearchLabelMedia(kEditCtx, label->id, id));
    return label->id;
  }
  // The state is 0 while the relation stands and 1 once an edit has retired it.
  int64_t RelationState(int64_t id, int64_t label) {
    return f_.db().Count("SELECT state FROM search_label_media WHERE media_id = " +
                         std::to_string(id) + " AND label_id = " + std::to_string(label));
  }

  testing::LibraryFixture f_;
  MetadataEdits edits_{f_.parts()};
};

TEST_F(MetadataEditsTest, DescriptionsUpToTheLimitAreStoredTrimmed) {
  const int64_t id = Add(api::MediaMetaData{.name = "m"});
  // Each "ä" takes two bytes, so 1000 of them fill the limit exactly and one more makes 2002.
  const std::string umlauts = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "ä";
    return s;
  }();
  // The last text has 2006 bytes before trimming and 2000 after, so it passes only if the limit is
  // checked on the trimmed text.
  const struct {
    std::string text;
    bool stored;
  } cases[] = {
      {std::string(2000, 'a'), true},
      {std::string(2001, 'a'), false},
      {umlauts, true},
      {umlauts + "ä", false},
      {" \t\n" + std::string(2000, 'b') + "\r\n ", true},
  };
  int syncs = 0;
  for (const auto &c : cases) {
    // Kept because a refused text must leave the previous case's description in place, not an
    // empty one.
    const auto before = Record(id).description;
    auto done = edits_.UpdateMediaDescription(id, c.text);
    EXPECT_EQ(bool(done), c.stored) << c.text.size();
    if (c.stored) {
      ++syncs;
      EXPECT_EQ(Record(id).description->size(), 2000u);
    } else {
      EXPECT_EQ(done.error().Message(), "description exceeds maximum length");
      EXPECT_EQ(Record(id).description, before);
    }
    EXPECT_EQ(f_.Syncs(), syncs);
  }
  // White space alone trims to nothing, which removes the description instead of storing an empty
  // one.
  ASSERT_TRUE(edits_.UpdateMediaDescription(id, " \n\t "));
  EXPECT_EQ(Record(id).description, std::nullopt);
  EXPECT_EQ(f_.Stored(id).dirty, 1);
}

TEST_F(MetadataEditsTest, ACaptureTimeIsStoredInUtcWithItsSortKey) {
  // Starts with an offset of one hour, so that the zero offset checked below must come from the
  // edit.
  const int64_t id = Add(api::MediaMetaData{.timestamp = base::Time::FromUnix(5000, 0, 3600)});
  const int64_t time = Label(id, 0), place = Label(id, 1);
  // Zero is a real time, the start of 1970, and not a sign for "no time".
  ASSERT_TRUE(edits_.UpdateMediaTimestamp(id, 0));
  const db::Medium row = f_.Stored(id);
  EXPECT_EQ(row.ts, base::Time::FromUnix(0));
  EXPECT_EQ(Record(id).timestamp.OffsetSeconds(), 0);
  EXPECT_EQ(Record(id).timestamp.Unix(), 0);
  // The sort key is derived from the time and the id, so it has to be rewritten together with the
  // time.
  EXPECT_EQ(row.sort_order, utils::CalculateOrder(base::Time::FromUnix(0), id));
  EXPECT_EQ(RelationState(id, time), 1);
  // A new time retires the time label only; the place label stays.
  EXPECT_EQ(RelationState(id, place), 0);
  EXPECT_EQ(f_.Syncs(), 1);
}

TEST_F(MetadataEditsTest, PositionsAtTheLimitsAreStoredAndOnePastThemChangeNothing) {
  const base::Time ts = base::Time::FromUnix(1'600'000'000);
  const int64_t id = Add(api::MediaMetaData{.timestamp = ts});
  const int64_t place = Label(id, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both ends of each range are allowed. NaN and the infinities stand for input that a plain "too
  // small or too large" comparison could let through in part.
  const struct {
    double lat, lon;
    bool stored;
  } cases[] = {
      {90, 180, true}, {-90, -180, true}, {90.5, 0, false}, {0, -180.5, false},
      {nan, 0, false}, {0, nan, false},   {inf, 0, false},  {0, -inf, false},
  };
  int syncs = 0;
  for (const auto &c : cases) {
    const auto before = Record(id).gps_coords;
    // Rejected positions succeed as well, so only the record and the sync count tell them from
    // stored ones.
    ASSERT_TRUE(edits_.UpdateMediaGPS(id, c.lat, c.lon)) << c.lat << " " << c.lon;
    if (c.stored) {
      ++syncs;
      EXPECT_EQ(Record(id).gps_coords, (api::GpsCoordinates{c.lat, c.lon}));
    } else {
      EXPECT_EQ(Record(id).gps_coords, before) << c.lat << " " << c.lon;
    }
    EXPECT_EQ(f_.Syncs(), syncs) << c.lat << " " << c.lon;
  }
  EXPECT_THAT(f_.log().Text(), HasSubstr("invalid latitude"));
  EXPECT_THAT(f_.log().Text(), HasSubstr("invalid longitude"));
  EXPECT_EQ(RelationState(id, place), 1);

  ASSERT_TRUE(edits_.RemoveMediaGPS(id));
  EXPECT_EQ(Record(id).gps_coords, std::nullopt);
  // Removing the position must not disturb the capture time or the sort key made from it.
  EXPECT_EQ(f_.Stored(id).ts, ts);
  EXPECT_EQ(f_.Stored(id).sort_order, utils::CalculateOrder(ts, id));
}

TEST_F(MetadataEditsTest, SharedMediaAndMediaWithoutARecordAreLeftAsTheyWere) {
  const int64_t shared = Add(api::MediaMetaData{.name = "s"}, /*from_share=*/true);
  const int64_t bare = Add(std::nullopt);
  // Both media refuse all four edits, for different reasons: one belongs to a share, the other has
  // no record to rewrite.
  for (int64_t id : {shared, bare}) {
    const int64_t time = Label(id, 0), place = Label(id, 1);
    EXPECT_FALSE(edits_.UpdateMediaDescription(id, "x"));
    EXPECT_FALSE(edits_.UpdateMediaTimestamp(id, 100));
    EXPECT_FALSE(edits_.UpdateMediaGPS(id, 1, 2));
    auto removed = edits_.RemoveMediaGPS(id);
    ASSERT_FALSE(removed);
    if (id == bare) {
      EXPECT_EQ(removed.error().Message(), "media has no metadata");
    }
    // A failed edit must not retire labels, or the medium would lose them without having changed.
    EXPECT_EQ(RelationState(id, time), 0);
    EXPECT_EQ(RelationState(id, place), 0);
    EXPECT_EQ(f_.Stored(id).dirty, 0);
  }
  EXPECT_EQ(Record(shared), api::MediaMetaData{.name = "s"});
  // An id without a row fails too, and like the other failures it requests no sync.
  EXPECT_FALSE(edits_.UpdateMediaTimestamp(404, 1));
  EXPECT_EQ(f_.Syncs(), 0);
}

}  // namespace
}  // namespace brendolax::library
