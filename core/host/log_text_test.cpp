/*
 * Renders messages and looks for what their texts must and must not contain.
 * ViewModelMessageString takes redacted, summarised and plain messages alike, so the tests mostly
 * go through it. Plain forms are compared with protobuf's own ShortDebugString, and the last test
 * sends a text through a logger.
 */
#include "core/host/log_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/base/testing/log_capture.h"

namespace brendolax::host {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(LogTextTest, LoginSecretsReadRedactedOnlyInTheCopy) {
  LoginState state;
  state.set_email("a@b.c");
  state.set_password("hunter2");
  const std::string text = ViewModelMessageString(state);
  EXPECT_THAT(text, HasSubstr(R"(email: "a@b.c")"));
  EXPECT_THAT(text, HasSubstr(R"(password: "redacted")"));
  EXPECT_THAT(text, Not(HasSubstr("twoFactorCode")));  // empty stays empty
  EXPECT_EQ(state.password(), "hunter2");

  struct Case {
    const char* field;
    const char* value;
    const char* shown;
  };
  // Field names match exactly, so "Password" with a capital keeps its value. The empty password's
  // HasSubstr check passes on any text; that row rests on the absence of "redacted".
  for (const Case& c : {Case{"email", "a@b.c", "a@b.c"}, Case{"password", "hunter2", "redacted"},
                        Case{"2fa_code", "123456", "redacted"}, Case{"password", "", ""},
                        Case{"Password", "hunter2", "hunter2"}}) {
    LoginEvent event;
    event.mutable_textinput()->set_field(c.field);
    event.mutable_textinput()->set_value(c.value);
    const std::string shown = ViewModelMessageString(event);
    EXPECT_EQ(shown.find("redacted") != std::string::npos, std::string(c.shown) == "redacted")
        << c.field << "=" << c.value << ": " << shown;
    EXPECT_THAT(shown, HasSubstr(c.shown)) << c.field;
  }
}

TEST(LogTextTest, ShareLinkAndQrCodeReadRedactedOnceMade) {
  ShareBottomSheetState form;
  form.set_name("Holiday");
  // Without a link the state reads as its plain text form.
  EXPECT_EQ(ViewModelMessageString(form), form.ShortDebugString());

  ShareBottomSheetState made = form;
  made.set_link("https://share.example/s/12345#secret");
  made.set_link_display("share.example/s/12345");
  made.set_qr_code(std::string("\xff\xd8\xff\xe0", 4));
  const std::string text = ViewModelMessageString(made);
  EXPECT_THAT(text, Not(HasSubstr("secret")));
  EXPECT_THAT(text, Not(HasSubstr("12345")));
  // The text form writes the byte 0xff in octal, as \377, so this looks for raw picture bytes.
  EXPECT_THAT(text, Not(HasSubstr("\\377")));
  EXPECT_THAT(text, HasSubstr(R"(link: "redacted" link_display: "redacted" qr_code: "redacted")"));
}

TEST(LogTextTest, GridSnapshotIsSummarised) {
  // Fields at their defaults are written too, which protobuf's text form may leave out, and an
  // empty grid gives 0 for its first and last entry.
  EXPECT_EQ(ViewModelMessageString(GridViewSnapshot()),
            "visibleRange:{start:0 end:0} columnCount:0 entries:0 firstEntry:0 lastEntry:0 "
            "totalCount:0 showScrollbar:false scrollbarPreviewLabel:\"\" scrollbarPreviewIndex:0 "
            "pendingScrollIndex:0 pendingScrollSeq:0 selectedCount:0 viewerOpen:false");

  GridViewSnapshot s;
  s.mutable_visiblerange()->set_start(40);
  s.mutable_visiblerange()->set_end(79);
  s.set_columncount(4);
  // The entries reach outside the visible range of 40 to 79, so 30 and 90 below must come from the
  // entries themselves.
  for (int64_t index : {30, 31, 90}) s.add_entries()->set_index(index);
  s.set_totalcount(12345);
  s.set_showscrollbar(true);
  // UTF-8 letters stay as they are; quotes and the line break are escaped, which keeps the summary
  // on one line.
  s.set_scrollbarpreviewlabel("M\xc3\xa4rz \"21\"\n");
  s.set_scrollbarpreviewindex(41);
  s.set_pendingscrollindex(7);
  s.set_pendingscrollseq(3);
  s.set_selectedcount(2);
  s.mutable_viewer()->mutable_currentpage()->set_mediaid(880001);
  EXPECT_EQ(
      GridViewSnapshotString(s),
      "visibleRange:{start:40 end:79} columnCount:4 entries:3 firstEntry:30 lastEntry:90 "
      "totalCount:12345 showScrollbar:true scrollbarPreviewLabel:\"M\xc3\xa4rz \\\"21\\\"\\n\" "
      "scrollbarPreviewIndex:41 pendingScrollIndex:7 pendingScrollSeq:3 selectedCount:2 "
      "viewerOpen:true");

  // The viewer message is still present here: a media id other than 0 makes it count as open.
  s.mutable_viewer()->mutable_currentpage()->set_mediaid(0);
  EXPECT_THAT(GridViewSnapshotString(s), HasSubstr("viewerOpen:false"));
}

TEST(LogTextTest, OtherMessagesShowTheirTextForm) {
  AppState state;
  state.set_initialroute("/login");
  state.set_receiveshareurl("https://share.example/s/1#pw");
  EXPECT_EQ(ViewModelMessageString(state), state.ShortDebugString());
}

TEST(LogTextTest, AttributeIsRenderedOnlyForAWrittenLine) {
  // The capture starts at the info level, so the one line expected below is Info's.
  base::LogCapture capture(base::kLevelInfo);
  AppState state;
  state.set_initialroute("/login");
  capture.logger().Debug("skipped", "state", MessageLogText{state});
  capture.logger().Info("written", "state", MessageLogText{state});
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_THAT(capture.Lines()[0], HasSubstr(R"(state="initialRoute: \"/login\"")"));
}

}  // namespace
}  // namespace brendolax::host
