/*
 * Drives a real SyncViewModel through its setters and checks the states it pushes, using the
 * recorder inherited from the fixture base. The recorder encodes and decodes each state before
 * storing it, and its teardown check fails a test if a state did not survive that. Expected
 * messages are the texts the built-in translations return, so a changed translation breaks these
 * tests too.
 */
#include "core/viewmodels/screens/sync_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/context.h"
#include "core/base/testing/log_capture.h"
#include "core/i18n/translations.h"
#include "core/viewmodels/screens/testing/wire_recorder.h"

namespace brendolax::screens {
namespace {

using ::testing::ElementsAre;

class SyncViewModelTest : public testing::RecordedStatesTest<dto::SyncStateSnapshot> {
 protected:
  // The handler points into the recorder, which lives in the base class and so outlives sync_.
  SyncViewModelTest() { sync_.SetHandler(states.Handler()); }

  // Declared before sync_, whose translate function keeps a reference to it.
  std::unique_ptr<i18n::Translations> translations_ = i18n::NewTranslations();
  base::LogCapture log_;
  SyncViewModel sync_{TranslateWith(*translations_), log_.logger()};
};

TEST_F(SyncViewModelTest, ThePhaseChoosesTheLineAndItsIcon) {
  struct Case {
    const char* phase;
    int64_t pending;
    const char* connection;
    const char* message;
    dto::SyncIcon icon;
  };
  // One view model runs all the cases, so each sets its connection again, even when empty. A count
  // of -3 reads as nothing pending, and "Remote" matches no phase because case matters.
  for (const Case& c : {
           Case{"finished", 0, "", "Backup completed", dto::SYNC_ICON_FINISHED},
           Case{"finished", -3, "offline", "Backup completed", dto::SYNC_ICON_FINISHED},
           Case{"remote", 4, "", "Synchronizing with server", dto::SYNC_ICON_WAITING},
           Case{"upload", 0, "", "0 uploading", dto::SYNC_ICON_IN_PROGRESS},
           Case{"scanning", 2, "", "Searching for new media", dto::SYNC_ICON_IN_PROGRESS},
           Case{"finished", 7, "wifi", "7 items waiting for backup", dto::SYNC_ICON_WAITING},
           Case{"finished", 7, "offline", "7 items waiting – no internet connection",
                dto::SYNC_ICON_WAITING},
           Case{"finished", 7, "cellular", "7 items waiting – enable cellular backup to upload",
                dto::SYNC_ICON_WAITING},
           Case{"Remote", 1, "", "", dto::SYNC_ICON_UNSPECIFIED},
           Case{"idle", 1, "", "", dto::SYNC_ICON_UNSPECIFIED},
       }) {
    sync_.SetConnectionType(c.connection);
    sync_.SetPhaseAndProgress(c.phase, c.pending);
    const dto::SyncStateSnapshot s = states.Last();
    EXPECT_EQ(s.message(), c.message) << c.phase << " " << c.pending << " " << c.connection;
    EXPECT_EQ(s.icon(), c.icon) << c.message;
    EXPECT_EQ(s.remotesyncinprogress(), std::string(c.phase) == "remote") << c.phase;
  }
}

TEST_F(SyncViewModelTest, UploadProgressNeverLeavesTheFinishedPhase) {
  // With no phase set yet, the view model words the count as it does for "finished".
  sync_.SetUploadProgress(5);
  EXPECT_EQ(states.Last().message(), "5 items waiting for backup");
  sync_.SetSyncPhase("remote");
  sync_.SetUploadProgress(5);
  // The same count now reads as uploading, since progress moves the "remote" phase on.
  EXPECT_EQ(states.Last().message(), "5 uploading");
  EXPECT_THAT(log_.Lines(), ElementsAre(::testing::HasSubstr("SetUploadProgress pendingItems: 5"),
                                        ::testing::HasSubstr("SetSyncPhase phase: remote"),
                                        ::testing::HasSubstr("SetUploadProgress pendingItems: 5")));
}

TEST_F(SyncViewModelTest, ACancelledRunKeepsTheErrorShown) {
  sync_.SetLastError(base::Error("upload failed: \xff"));
  // The byte \xff is not valid UTF-8 and is dropped, which leaves the trailing space.
  EXPECT_EQ(states.Last().last_error(), "Error during sync: upload failed: ");
  EXPECT_EQ(states.Last().message(), "Backup completed");

  sync_.SetLastError(base::Error::Wrap("sync: context canceled", base::ErrCanceled()));
  // Still one state: the wrapped cancellation pushes nothing, while clearing the error below
  // pushes the second.
  EXPECT_EQ(states.Count(), 1u);
  sync_.SetLastError(std::nullopt);
  EXPECT_EQ(states.Count(), 2u);
  EXPECT_EQ(states.Last().last_error(), "");
}

}  // namespace
}  // namespace brendolax::screens
