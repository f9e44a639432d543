// How a media row becomes a tile: icons, overlays, duration labels and owner initials.
#include "core/viewmodels/grid/in_view_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/viewmodels/grid/tile_texts.h"
#include "core/viewmodels/testing/fake_grid_delegate.h"
#include "core/viewmodels/testing/fake_grid_library.h"

namespace brendolax::viewmodels {
namespace {

// A video with id 7 and state 1, its length packed into encoded metadata as a stored row has it,
// so the tests also run the decoding. The overlay and delegate entries below use the same id 7.
db::Medium Video(float seconds) {
  api::MediaMetaData meta;
  meta.video_meta_data = api::VideoMetaData{.duration_in_seconds = seconds};
  db::Medium m{.id = 7, .meta_data = db::EncodeMetaData(meta).value(), .type = 1, .state = 1};
  return m;
}

// Rounding comes before the split into minutes: 59.6 becomes 60 seconds and so 01:00, not 00:60.
// 3725.4 becomes 3725, which is 62 * 60 + 5, and the minutes simply run past 59. Negative and NaN
// lengths must end at zero; NaN needs its own care, since converting it to an integer is undefined
// in C++.
TEST(TileTextsTest, DurationsRoundToWholeSecondsWithoutAnHourPart) {
  for (const auto& [seconds, text] :
       std::vector<std::pair<double, std::string>>{{59.6, "01:00"},
                                                   {0.4, "00:00"},
                                                   {600, "10:00"},
                                                   {3725.4, "62:05"},
                                                   {1.5, "00:02"},
                                                   {-3, "00:00"},
                                                   {std::nan(""), "00:00"}}) {
    EXPECT_EQ(FormatDurationLabel(seconds), text) << seconds;
  }
}

// The first character may take several bytes in UTF-8, as é and Ω do, so cutting one byte off the
// name would fail here. Leading blanks are skipped, and a blank name adds nothing, which leaves
// one letter or none.
TEST(TileTextsTest, InitialsAreTheUpperCasedFirstCharactersOfBothNames) {
  struct Case {
    std::string first, last, initials;
  };
  for (const Case& c : std::vector<Case>{
           {"  anna", "", "A"},
           {"élodie", "ßmith", "Éß"},  // ß has no one-character capital
           {"ben", "ng", "BN"},
           {"", " \t", ""},
           {"\u00a0\u3000zoë", "", "Z"},  // no-break and ideographic spaces are blank
           {"\xff", "", "\uFFFD"},        // a byte that is no UTF-8
           {"ωmega", "", "Ω"},
       }) {
    EXPECT_EQ(InitialsFromName(c.first, c.last), c.initials) << c.first << "|" << c.last;
  }
}

TEST(InViewItemTest, UploadProgressIsAWholePercentOfAPositiveTotal) {
  struct Case {
    int64_t uploaded, total;
    std::optional<int32_t> percent;
  };
  // The pair of 1 << 62 guards the wide multiplication: times 100 it no longer fits 64 bits, yet
  // the answer must be 100. 99 of 100 stays 99, and totals of 0 and -1 give no percentage instead
  // of a division.
  for (const Case& c : std::vector<Case>{{150, 100, 100},
                                         {-5, 100, 0},
                                         {1, 3, 33},
                                         {99, 100, 99},
                                         {int64_t{1} << 62, int64_t{1} << 62, 100},
                                         {5, 0, std::nullopt},
                                         {5, -1, std::nullopt}}) {
    EXPECT_EQ(UploadProgressPercent(c.uploaded, c.total), c.percent)
        << c.uploaded << "/" << c.total;
  }
}

// Builds tiles with different parts of TileSettings left out, to tell apart what the row, the
// overlay and the delegate each contribute.
TEST(InViewItemTest, FieldsComeFromTheRowTheOverlayAndTheDelegate) {
  testing::FakeGridDelegate delegate;
  delegate.SetMediaUrl(7, "/cache/7.webp");
  const GridUploadStates overlays{{7, {.icon = UPLOADING, .upload_progress = 40}}};

  InViewItem video;
  // No overlays are passed, so state 1 alone decides the icon and the progress stays at -1. The
  // length of 65.2 rounds to 65 seconds, hence 01:05.
  PopulateInViewItem(video, 12, true, {.delegate = &delegate}, Video(65.2f));
  EXPECT_EQ(video.index(), 12);
  EXPECT_EQ(video.label(), "01:05");
  EXPECT_EQ(video.thumbnailurl(), "/cache/7.webp");
  EXPECT_FALSE(video.loading());
  EXPECT_TRUE(video.selected());
  EXPECT_EQ(video.icon(), UPLOADED);
  EXPECT_EQ(video.uploadprogress(), -1);

  InViewItem uploading;
  // The row is in state 1, which by itself gives UPLOADED; the overlay stored under id 7 must
  // override it.
  PopulateInViewItem(uploading, 12, false, {.upload_states = &overlays}, Video(1));
  EXPECT_EQ(uploading.icon(), UPLOADING);
  EXPECT_EQ(uploading.uploadprogress(), 40);
  EXPECT_TRUE(uploading.loading());  // no delegate: no thumbnail address

  // Type 0 is not a video, so the label is empty before these metadata bytes are looked at. State
  // 2 is trashed, but being above 0 it still maps to UPLOADED.
  db::Medium photo{.id = 8, .meta_data = db::Bytes{0xff, 0x01}, .type = 0, .state = 2};
  photo.hidden = 1;
  photo.local_size = 4096;
  InViewItem trashed;
  PopulateInViewItem(trashed, 3, false, {.blur_hidden = true}, photo);
  EXPECT_EQ(trashed.label(), "");
  EXPECT_TRUE(trashed.trashed());
  EXPECT_EQ(trashed.icon(), UPLOADED);
  EXPECT_TRUE(trashed.blur());
  EXPECT_EQ(trashed.sizebytes(), 4096);

  db::Medium undecodable = Video(5);
  // The type stays that of a video, so here the empty label comes from the failed decoding and not
  // from the type check.
  undecodable.meta_data = db::Bytes{0xff, 0xff, 0xff};
  photo.state = db::kUploadStatePending;
  InViewItem queued;
  PopulateInViewItem(queued, 3, false, {}, undecodable);
  EXPECT_EQ(queued.label(), "");
  // Fills the same tile a second time, now from the photo in a pending state: icon and trashed
  // flag must follow the new row.
  PopulateInViewItem(queued, 3, false, {}, photo);
  EXPECT_EQ(queued.icon(), NOT_UPLOADED);
  EXPECT_FALSE(queued.trashed());
}

TEST(InViewItemTest, SharedMediaShowTheirOwnersInitials) {
  testing::FakeGridLibrary library;
  library.SetUser({.remote_id = 50, .first_name = " maria", .last_name = "keller"});
  const std::optional<int64_t> me = 10;
  struct Case {
    std::optional<int64_t> owner;
    bool owned;
    std::string initials;
  };
  // The account is 10. Media without an owner or owned by 10 count as its own and get no initials;
  // 50 is a stored user. 51 is not, so the medium is still shared but its initials stay empty.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, true, ""}, {10, true, ""}, {50, false, "MK"}, {51, false, ""}}) {
    db::Medium m{.id = 1, .state = 1};
    m.owner_id = c.owner;
    InViewItem tile;
    PopulateInViewItem(tile, 1, false, {.user_id = me, .repo = &library}, m);
    EXPECT_EQ(tile.ownedbyuser(), c.owned) << c.owner.value_or(0);
    EXPECT_EQ(tile.ownerinitials(), c.initials) << c.owner.value_or(0);
  }
  db::Medium shared{.id = 1};
  shared.owner_id = 50;
  // A null repository must end the call before the lookup, even though the medium has a foreign
  // owner.
  EXPECT_EQ(OwnerInitialsForMedia(me, nullptr, shared), "");
  // With no account id to compare, a medium that names an owner counts as someone else's.
  EXPECT_FALSE(MediaOwnedByUser(std::nullopt, shared));  // no account stored yet
}

}  // namespace
}  // namespace brendolax::viewmodels
