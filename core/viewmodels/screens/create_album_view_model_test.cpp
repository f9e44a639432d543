/*
 * Runs the create dialog against a fake delegate that answers at once, as the core does, and a
 * real app view model, so that a navigation can be read from its pending command. The recorded
 * states show the order of phases and not just the last one. A second fixture adds a pending
 * add-to-album, whose result decides whether the creation ends in success or in an error.
 */
#include "core/viewmodels/screens/create_album_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/viewmodels/screens/app_view_model.h"
#include "core/viewmodels/screens/testing/fake_create_album_delegate.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;

CreateAlbumEvent CreateEvent(const std::string& type, const std::string& name = "") {
  CreateAlbumEvent event;
  event.set_event_type(type);
  event.set_album_name(name);
  return event;
}

// Reduces the recorded states to their phases, in the order they were pushed.
std::vector<::CreateAlbumPhase> Phases(const std::vector<CreateAlbumState>& states) {
  std::vector<::CreateAlbumPhase> phases;
  for (const CreateAlbumState& state : states) phases.push_back(state.phase());
  return phases;
}

class CreateAlbumViewModelTest : public testing::RecordedStatesTest<CreateAlbumState> {
 protected:
  explicit CreateAlbumViewModelTest(CreateAlbumViewModel::PendingAddToAlbum pending = {})
      : create_(app_, std::move(pending)) {
    create_.SetHandler(states.Handler());
    create_.SetDelegate(delegate_);
    // Reports the new album as 42 from within the delegate call; a test may replace this answer.
    delegate_->answer = [this](bool shared) { create_.SetCreated(42, shared); };
  }

  // Declared before create_, which keeps a reference to it and so must be destroyed first.
  AppViewModel app_{"/maingrid"};
  CreateAlbumViewModel create_;
  std::shared_ptr<testing::FakeCreateAlbumDelegate> delegate_ =
      std::make_shared<testing::FakeCreateAlbumDelegate>();
};

TEST_F(CreateAlbumViewModelTest, ANormalAlbumIsCreatedAndOpened) {
  create_.HandleEvent(CreateEvent("create_normal", "Rome"));
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("CreateNormalRequested(Rome)"));
  // CREATING is pushed before the delegate is asked; otherwise its immediate answer would come
  // first.
  EXPECT_THAT(Phases(states.All()),
              ElementsAre(CREATE_ALBUM_PHASE_CREATING, CREATE_ALBUM_PHASE_SUCCESS));
  EXPECT_EQ(states.Last().collection_id(), 42);
  EXPECT_EQ(app_.Render().pendingnavigation().ShortDebugString(), R"(route: "/album/42" seq: 1)");
}

TEST_F(CreateAlbumViewModelTest, ASharedAlbumIsReadyWithoutNavigating) {
  create_.HandleEvent(CreateEvent("create_shared", "Rome"));
  EXPECT_THAT(delegate_->log.Calls(), ElementsAre("CreateSharedRequested(Rome)"));
  EXPECT_THAT(Phases(states.All()),
              ElementsAre(CREATE_ALBUM_PHASE_CREATING, CREATE_ALBUM_PHASE_SHARED_READY));
  EXPECT_EQ(states.Last().collection_id(), 42);
  // The dialog still has to share the album, so no route is asked for.
  EXPECT_FALSE(app_.Render().has_pendingnavigation());
}

TEST_F(CreateAlbumViewModelTest, ResetClearsAnErrorAndOtherTypesAreIgnored) {
  // Fails the creation in place of the fixture's success.
  delegate_->answer = [this](bool) { create_.SetError("quota exceeded"); };
  create_.HandleEvent(CreateEvent("create_normal", "Rome"));
  EXPECT_EQ(states.Last().ShortDebugString(),
            R"(phase: CREATE_ALBUM_PHASE_ERROR error_message: "quota exceeded")");
  // Types are compared exactly, so a different case or a mere prefix does nothing.
  for (const char* type : {"Reset", "CREATE_NORMAL", "", "create"})
    create_.HandleEvent(CreateEvent(type));
  // Only CREATING and ERROR were pushed; the four unknown types added no state.
  EXPECT_EQ(states.Count(), 2u);
  create_.HandleEvent(CreateEvent("reset"));
  EXPECT_EQ(states.Last().ShortDebugString(), "");  // IDLE, no text, no id
  // The one call is from the create; reset never asks the core.
  EXPECT_EQ(delegate_->log.Calls().size(), 1u);
}

TEST(CreateAlbumWithoutDelegateTest, StaysCreating) {
  AppViewModel app("/maingrid");
  CreateAlbumViewModel create(app);
  create.HandleEvent(CreateEvent("create_normal", "Rome"));
  EXPECT_EQ(create.Render().phase(), CREATE_ALBUM_PHASE_CREATING);
}

class CreateAlbumWithPendingAddTest : public CreateAlbumViewModelTest {
 protected:
  // The lambda uses added_ and answer_, which are constructed after the base class. That works
  // because the base only stores it, and it first runs when an album is created.
  CreateAlbumWithPendingAddTest()
      : CreateAlbumViewModelTest([this](const base::Context&, int64_t id) -> base::Result<> {
          added_.push_back(id);
          return answer_;
        }) {}

  std::vector<int64_t> added_;
  // Default-constructed, it stands for success, so a test sets it only to make the addition fail.
  base::Result<> answer_;
};

TEST_F(CreateAlbumWithPendingAddTest, TheNewAlbumTakesThePendingMediaFirst) {
  create_.HandleEvent(CreateEvent("create_normal", "Rome"));
  // The addition receives the id the delegate reported.
  EXPECT_THAT(added_, ElementsAre(42));
  EXPECT_EQ(states.Last().phase(), CREATE_ALBUM_PHASE_SUCCESS);
}

TEST_F(CreateAlbumWithPendingAddTest, AFailedAdditionTurnsTheCreationIntoAnError) {
  answer_ = base::Error("add viewer media to album 42: offline");
  create_.HandleEvent(CreateEvent("create_normal", "Rome"));
  EXPECT_EQ(
      states.Last().ShortDebugString(),
      R"(phase: CREATE_ALBUM_PHASE_ERROR error_message: "add viewer media to album 42: offline")");
  // The failure returns from SetCreated before it reaches NavigateTo.
  EXPECT_FALSE(app_.Render().has_pendingnavigation());
}

}  // namespace
}  // namespace brendolax::screens
