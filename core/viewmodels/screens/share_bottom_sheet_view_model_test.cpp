/*
 * Plays both neighbours of the share sheet: events go in as a shell would send them, and a fake
 * delegate logs link requests and hands out files in place of the core. The fixture records the
 * pushed states, so the tests check the last one, or the whole series, together with the
 * delegate's log. A fake clock and a test time zone fix the dates. The last test covers the time
 * helpers without the sheet.
 */
#include "core/viewmodels/screens/share_bottom_sheet_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/fake_clock.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/screens/share_expiry.h"
#include "core/viewmodels/screens/testing/fake_share_bottom_sheet_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"
#include "core/viewmodels/testing/test_zone.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

ShareBottomSheetEvent SheetResetEvent(bool value = true) {
  ShareBottomSheetEvent event;
  event.set_reset(value);
  return event;
}
ShareBottomSheetEvent SheetNameEvent(const std::string& name) {
  ShareBottomSheetEvent event;
  event.set_name_changed(name);
  return event;
}
ShareBottomSheetEvent SheetValidUntilEvent(int64_t millis) {
  ShareBottomSheetEvent event;
  event.set_valid_until_changed_ms(millis);
  return event;
}
ShareBottomSheetEvent SheetToggleEvent(::ShareBottomSheetToggle toggle, bool value) {
  ShareBottomSheetEvent event;
  event.mutable_toggle_changed()->set_toggle(toggle);
  event.mutable_toggle_changed()->set_value(value);
  return event;
}
ShareBottomSheetEvent SheetSubmitEvent(int64_t collection_id) {
  ShareBottomSheetEvent event;
  event.set_submit_collection_id(collection_id);
  return event;
}
ShareBottomSheetEvent SheetNativeShareEvent(const std::string& representation) {
  ShareBottomSheetEvent event;
  event.set_native_share_representation(representation);
  return event;
}

class ShareBottomSheetViewModelTest : public testing::RecordedStatesTest<ShareBottomSheetState> {
 protected:
  // From 1 January to 15 March 2026 are 31 + 28 + 14 = 73 days, and 11:00 UTC is noon in the zone.
  // The 30 seconds let a test see that the expiry is cut to the whole minute.
  ShareBottomSheetViewModelTest() {
    // 2026-03-15 12:00:30 in the test zone (winter time, UTC+1).
    clock_.Advance(base::hours(73 * 24 + 11) + base::seconds(30));
    sheet_.SetHandler(states.Handler());
    sheet_.SetDelegate(delegate_);
  }

  int64_t NowMillis() { return clock_.Now().UnixMilli(); }

  // sheet_ keeps a reference to the clock, and its lambdas read translations_ and selected_, so
  // these stand before it and are destroyed after it.
  base::FakeClock clock_;
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  std::vector<int64_t> selected_ = {5, 6};
  ShareBottomSheetViewModel sheet_{
      TranslateWith(*translations_),
      [this](const base::Time& t) { return translations_->FormatDate(t); },
      [this] { return selected_; }, clock_};
  std::shared_ptr<testing::FakeShareBottomSheetDelegate> delegate_ =
      std::make_shared<testing::FakeShareBottomSheetDelegate>();
};

// The upload toggle and the native share come first so that the reset has something to undo. The
// clock's 30 seconds are gone from the expected expiry, and 7200 is the summer offset in seconds.
TEST_F(ShareBottomSheetViewModelTest, ResetNamesTheShareByTodayAndLetsItLastThirtyCalendarDays) {
  sheet_.HandleEvent(SheetToggleEvent(SHARE_BOTTOM_SHEET_TOGGLE_UPLOAD, true));
  sheet_.HandleEvent(SheetNativeShareEvent("orig"));
  sheet_.HandleEvent(SheetResetEvent(false));  // resets whatever the value
  const ShareBottomSheetState state = states.Last();
  EXPECT_EQ(state.name(), "Share from 15.03.2026");
  // Noon on 14 April, in summer time: 30 × 24 hours less one.
  EXPECT_EQ(state.valid_until_ms(),
            base::Time::FromCivil(2026, 4, 14, 12, 0, 0, 0, 7200).UnixMilli());
  EXPECT_FALSE(state.upload());
  EXPECT_FALSE(state.metadata());
  EXPECT_EQ(state.native_share_prepared_count(), -1);
  EXPECT_THAT(state.native_share_files(), IsEmpty());
  EXPECT_EQ(state.native_share_seq(), 1);  // kept
  EXPECT_EQ(state.phase(), SHARE_BOTTOM_SHEET_PHASE_FORM);
}

TEST_F(ShareBottomSheetViewModelTest, ASubmitAsksForTheLinkWithItsSettings) {
  sheet_.HandleEvent(SheetResetEvent());
  sheet_.HandleEvent(SheetNameEvent("  Rome "));
  sheet_.HandleEvent(SheetToggleEvent(SHARE_BOTTOM_SHEET_TOGGLE_METADATA, true));
  sheet_.HandleEvent(SheetToggleEvent(SHARE_BOTTOM_SHEET_TOGGLE_UPLOAD, true));
  sheet_.HandleEvent(SheetToggleEvent(SHARE_BOTTOM_SHEET_TOGGLE_UPLOAD, false));
  EXPECT_TRUE(states.Last().metadata());
  sheet_.HandleEvent(SheetValidUntilEvent(NowMillis() + 90'000));
  sheet_.HandleEvent(SheetSubmitEvent(0));
  EXPECT_EQ(states.Last().phase(), SHARE_BOTTOM_SHEET_PHASE_LOADING);
  // The sheet is still loading after the submit, so the test gives the core's answer itself. Byte
  // 0x89 is not valid UTF-8 on its own and must come through unchanged, printed as octal 211.
  sheet_.SetResult("https://s.example/share/1#k", "s.example/1", "\x89PNG");
  EXPECT_EQ(states.Last().ShortDebugString(),
            R"(phase: SHARE_BOTTOM_SHEET_PHASE_RESULT name: "  Rome " valid_until_ms: )" +
                std::to_string(NowMillis() + 90'000) +
                R"( metadata: true link: "https://s.example/share/1#k" link_display: )"
                R"("s.example/1" qr_code: "\211PNG" native_share_prepared_count: -1)");
  // A collection's share: its name is not checked and no selection goes along.
  sheet_.HandleEvent(SheetNameEvent(""));
  // This submit empties the link of the first share; SetError leaves the link alone, so the empty
  // one checked below comes from here.
  sheet_.HandleEvent(SheetSubmitEvent(42));
  sheet_.SetError("share limit reached");
  EXPECT_EQ(states.Last().error_message(), "share limit reached");
  EXPECT_EQ(states.Last().link(), "");
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("CreateAdHocShare([5,6] 0   Rome  1 meta)",
                                                  "CreateCollectionShare([] 42  1 meta)"));
}

TEST_F(ShareBottomSheetViewModelTest, ASubmitWithoutANameOrAFutureExpiryIsRefused) {
  struct Case {
    std::string name;
    int64_t valid_until_ms;  // relative to now; 0 chooses none
    const char* error;
  };
  // Each case breaks one rule and keeps the other: U+3000 is an ideographic space, which the
  // trimming has to know, and the two bad expiries come with a good name.
  for (const Case& c : {
           Case{" \u3000\t", 60'000, "Name must not be empty"},
           Case{"Rome", -60'000, "Date must not be empty"},
           Case{"Rome", 0, "Date must not be empty"},  // no expiry chosen
       }) {
    sheet_.HandleEvent(SheetNameEvent(c.name));
    // 0 is sent as it is; added to the clock it would be a chosen expiry of now.
    sheet_.HandleEvent(
        SheetValidUntilEvent(c.valid_until_ms == 0 ? 0 : NowMillis() + c.valid_until_ms));
    sheet_.HandleEvent(SheetSubmitEvent(0));
    EXPECT_EQ(states.Last().error_message(), c.error) << c.name << c.valid_until_ms;
    EXPECT_EQ(states.Last().phase(), SHARE_BOTTOM_SHEET_PHASE_FORM);
  }
  EXPECT_EQ(states.Last().valid_until_ms(), 0);
  EXPECT_THAT(delegate_->log.Calls(), IsEmpty());
}

TEST_F(ShareBottomSheetViewModelTest, NativeShareCountsTheFilesAsTheyAreReady) {
  selected_ = {1, 2, 3};
  sheet_.HandleEvent(SheetNativeShareEvent("orig"));
  std::vector<int64_t> counts;
  for (const ShareBottomSheetState& state : states.All()) {
    counts.push_back(state.native_share_prepared_count());
  }
  // 0 comes from the start, 1 to 3 from the progress callback, and the second 3 from the finished
  // preparation, which also brings the files.
  EXPECT_THAT(counts, ElementsAre(0, 1, 2, 3, 3));
  EXPECT_EQ(states.All()[0].phase(), SHARE_BOTTOM_SHEET_PHASE_LOADING);
  EXPECT_EQ(states.Last().phase(), SHARE_BOTTOM_SHEET_PHASE_FORM);
  EXPECT_EQ(states.Last().native_share_seq(), 1);
  ASSERT_EQ(states.Last().native_share_files_size(), 3);
  EXPECT_EQ(states.Last().native_share_files(2).ShortDebugString(),
            R"(path: "/share/3.jpg" size: 300)");

  delegate_->fail_at = 2;
  // The three files of the first run are gone, because a preparation empties the list before it
  // asks the delegate, and the number of finished ones stays 1.
  sheet_.HandleEvent(SheetNativeShareEvent("orig"));
  EXPECT_EQ(states.Last().ShortDebugString(),
            R"(phase: SHARE_BOTTOM_SHEET_PHASE_RESULT error_message: "no original of 2" )"
            R"(native_share_seq: 1 native_share_prepared_count: -1)");

  selected_.clear();
  // An empty selection and an event without payload both end before a change, so the count of
  // states must not move.
  const size_t pushed = states.Count();
  sheet_.HandleEvent(SheetNativeShareEvent("orig"));
  sheet_.HandleEvent(ShareBottomSheetEvent());
  EXPECT_EQ(states.Count(), pushed);
}

// -1500 ms splits into -2 s and 500 ms. INT64_MIN is the hard case, with -9223372036854776 s and
// 192 ms. 119 s are 1 whole minute, not 2.
TEST(ShareExpiryTest, MillisecondsOfAnySizeBecomeTimes) {
  EXPECT_EQ(TimeFromUnixMillis(-1'500).Sub(base::Time::FromUnix(0)), base::milliseconds(-1'500));
  EXPECT_EQ(TimeFromUnixMillis(INT64_MAX).UnixMilli(), INT64_MAX);
  EXPECT_EQ(TimeFromUnixMillis(INT64_MIN).UnixMilli(), INT64_MIN);
  EXPECT_EQ(ShareValidMinutes(base::Time::FromUnix(0), base::Time::FromUnix(119)), 1);
}

}  // namespace
}  // namespace brendolax::screens
