/*
 * Plays the core's part against the receive-share view model: links, previews and outcomes go in
 * through the setters, buttons through events. The pushed states and the fake delegate's call log
 * are compared with what is expected. Many checks compare a whole state as text, which leaves out
 * fields at their default value, so a match also proves that fields not listed were cleared.
 */
#include "core/viewmodels/screens/receive_share_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/viewmodels/screens/testing/fake_receive_share_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;

ReceiveShareEvent ShareButton(const std::string& name) {
  ReceiveShareEvent event;
  event.mutable_buttonpressed()->set_button(name);
  return event;
}

// The delegate's member initialiser runs before the constructor body, so it exists when it is
// installed here.
class ReceiveShareViewModelTest : public testing::RecordedStatesTest<ReceiveShareState> {
 protected:
  ReceiveShareViewModelTest() {
    share_.SetHandler(states.Handler());
    share_.SetDelegate(delegate_);
  }

  ReceiveShareViewModel share_;
  std::shared_ptr<testing::FakeReceiveShareDelegate> delegate_ =
      std::make_shared<testing::FakeReceiveShareDelegate>();
};

TEST_F(ReceiveShareViewModelTest, ALinkIsPreviewedThenAccepted) {
  share_.SetOpenUrl("https://s.example/share/1#key");
  EXPECT_EQ(states.Last().ShortDebugString(),
            R"(phase: RECEIVE_SHARE_PHASE_LOADING shareUrl: "https://s.example/share/1#key")");
  // The byte \xff is not valid UTF-8 and is dropped, while the space before it stays: "Rome ".
  share_.SetPreview("Rome \xff", true);
  share_.HandleEvent(ShareButton("accept"));
  EXPECT_EQ(states.Last().phase(), RECEIVE_SHARE_PHASE_ACCEPTING);
  share_.SetAcceptSuccess(12);
  EXPECT_EQ(states.Last().ShortDebugString(),
            R"(phase: RECEIVE_SHARE_PHASE_SUCCESS shareName: "Rome " allowUploads: true )"
            R"(collectionId: 12 shareUrl: "https://s.example/share/1#key")");
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("LoadRequested(https://s.example/share/1#key)",
                          "AcceptRequested(https://s.example/share/1#key)"));
}

TEST_F(ReceiveShareViewModelTest, ANewLinkForgetsTheShareShown) {
  share_.SetOpenUrl("https://s.example/share/1");
  share_.SetPreview("Rome", true);
  share_.SetError("receive_share.error.generic");
  // An error keeps what the preview showed.
  EXPECT_EQ(states.Last().sharename(), "Rome");
  EXPECT_TRUE(states.Last().allowuploads());
  // Sets a collection id as well, so the next link has every kind of leftover to forget.
  share_.SetAcceptSuccess(3);
  share_.SetOpenUrl("https://s.example/share/2");
  EXPECT_EQ(states.Last().ShortDebugString(),
            R"(phase: RECEIVE_SHARE_PHASE_LOADING shareUrl: "https://s.example/share/2")");
}

TEST_F(ReceiveShareViewModelTest, ResetAndCancelClearTheLinkAndOnlyCancelTellsTheCore) {
  share_.HandleEvent(ShareButton("accept"));  // no link yet: accepted empty
  share_.SetOpenUrl("https://s.example/share/1");
  share_.HandleEvent(ShareButton("reset"));
  // An empty text means every field is back at its default, with the phase idle and the link gone.
  EXPECT_EQ(states.Last().ShortDebugString(), "");
  share_.SetOpenUrl("https://s.example/share/1");
  share_.HandleEvent(ShareButton("cancel"));
  EXPECT_EQ(states.Last().ShortDebugString(), "");
  const size_t pushed = states.Count();
  // Button names are compared exactly, so "Cancel" with a capital does not cancel.
  for (const char* other : {"Cancel", "ok", ""}) share_.HandleEvent(ShareButton(other));
  share_.HandleEvent(ReceiveShareEvent());
  EXPECT_EQ(states.Count(), pushed);
  // The reset between the two loads leaves no entry of its own.
  EXPECT_THAT(delegate_->log.Calls(),
              ElementsAre("AcceptRequested()", "LoadRequested(https://s.example/share/1)",
                          "LoadRequested(https://s.example/share/1)", "CancelRequested"));
  // The core's reports carry no link: a late one applies whatever the phase.
  share_.SetPreview("Rome", false);
  EXPECT_EQ(states.Last().phase(), RECEIVE_SHARE_PHASE_PREVIEW);
}

}  // namespace
}  // namespace brendolax::screens
