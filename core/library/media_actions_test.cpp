/*
 * Runs the media actions against a fixture library and checks what each one leaves behind: the
 * stored row, the events told to the grid, the log and the sync requests. A test adds media in
 * chosen upload states, calls an action and reads the outcome back through f_. The sync count is a
 * running total, so it is compared with an earlier reading or counted from zero, while taking the
 * recorded events also empties the record for the next check.
 */
#include "core/library/media_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/base/format.h"
#include "core/library/testing/library_fixture.h"

namespace brendolax::library {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class MediaActionsTest : public ::testing::Test {
 protected:
  // The login comes after both members are built, so actions_ exists before an account is logged
  // in and has to find the account when an action runs.
  MediaActionsTest() { f_.LogIn(); }

  // An own medium in `state`, known to the service once it was uploaded.
  int64_t Add(int64_t state, bool remote = true) {
    // States below 1 get no remote id even when `remote` is true, so a medium added at -5 or -6
    // looks as if the service never had it, while one at 1, 2 or 3 gets "r1", "r2" and so on. The
    // version starts at 5 so that a changed version shows.
    return f_.Add({.remote_id = remote && state >= 1
                                    ? std::optional<std::string>("r" + std::to_string(next_++))
                                    : std::nullopt,
                   .state = state,
                   .version = 5});
  }

  testing::LibraryFixture f_;
  // Built from f_.parts(), so f_ must stay declared above it: members are initialized in the order
  // of their declaration.
  MediaActions actions_{f_.parts()};
  int next_ = 1;
};

// What each action leaves of a medium in each upload state: its state, its
// version, its mark, the events and the sync request.
TEST_F(MediaActionsTest, EachActionOnEachUploadState) {
  // The form picks the expected side effects: kIgnore expects no mark and no sync, kDelete expects
  // a removal event. kList and kText are held to the same expectations.
  enum Form { kList, kText, kDelete, kIgnore };
  struct Action {
    const char *name;
    Form form;
    std::function<base::Result<>(MediaActions &, int64_t)> run;
  };
  const Action like{"like", kList, [](MediaActions &a, int64_t id) { return a.LikeItem(id); }};
  const Action trash{"trash", kList, [](MediaActions &a, int64_t id) { return a.TrashItem(id); }};
  const Action untrash{"untrash", kList,
                       [](MediaActions &a, int64_t id) { return a.UnTrashItem(id); }};
  const Action trash_text{"trash text", kText, [](MediaActions &a, int64_t id) {
                            return a.TrashItemsString(std::to_string(id));
                          }};
  const Action untrash_text{"untrash text", kText, [](MediaActions &a, int64_t id) {
                              return a.UnTrashItemsString(std::to_string(id));
                            }};
  const Action remove{"delete", kDelete,
                      [](MediaActions &a, int64_t id) { return a.DeleteItem(id); }};
  const Action ignore{"ignore", kIgnore,
                      [](MediaActions &a, int64_t id) { return a.IgnoreUploadItem(id); }};
  struct Case {
    // A reference, because the checks below recognize the like action by its address; a copy held
    // here would never equal &like.
    const Action &action;
    int64_t state;
    int64_t want;  // the state after; equal to `state` when nothing changes
    // Kept apart from `want`, since a row can change while its state stays: a like on 1 leaves 1,
    // and ignoring a medium already at -6 still counts as a change and sends an event.
    bool changed;
  };
  // Trash takes -6, -5 and 1 to 2, and untrash acts on 2 alone. Here untrash gives 1, because
  // Add(2) sets a remote id. Delete turns each state below 3 into 3, and a tombstone at 3 only
  // accepts a like.
  const Case cases[] = {
      {like, -6, -6, true},          {like, 1, 1, true},        {like, 3, 3, true},
      {trash, -6, 2, true},          {trash, -5, 2, true},      {trash, 1, 2, true},
      {trash, 2, 2, false},          {trash, 3, 3, false},      {untrash, 1, 1, false},
      {untrash, 2, 1, true},         {untrash, 3, 3, false},    {trash_text, -5, 2, true},
      {trash_text, 1, 2, true},      {trash_text, 2, 2, false}, {untrash_text, 2, 1, true},
      {untrash_text, -5, -5, false}, {remove, -6, 3, true},     {remove, -5, 3, true},
      {remove, 1, 3, true},          {remove, 2, 3, true},      {remove, 3, 3, false},
      {ignore, -6, -6, true},        {ignore, -5, -6, true},    {ignore, 1, 1, false},
      {ignore, 2, 2, false},         {ignore, 3, 3, false},
  };
  for (const Case &c : cases) {
    const std::string name = base::Sprintf("%s on %d", c.action.name, c.state);
    const int64_t id = Add(c.state);
    const int syncs = f_.Syncs();
    ASSERT_TRUE(c.action.run(actions_, id)) << name;

    const db::Medium row = f_.Stored(id);
    EXPECT_EQ(row.state, c.want) << name;
    // Ignoring changes the row without marking it for the push and without a sync, so the two
    // checks that use this expect 0 even when the state moved from -5 to -6.
    const bool marks = c.changed && c.action.form != kIgnore;
    // The version stays the service's: the push sends it for the service's conflict check.
    EXPECT_EQ(row.version, 5) << name;
    EXPECT_EQ(row.dirty, marks ? 1 : 0) << name;
    EXPECT_EQ(row.liked, c.changed && &c.action == &like ? 1 : 0) << name;
    EXPECT_EQ(f_.Syncs() - syncs, marks ? 1 : 0) << name;
    std::vector<std::string> events;
    if (c.changed) {
      if (&c.action == &like) {
        events.push_back(base::Sprintf("grid MediaLikeChanged %d true", id));
      } else if (c.action.form == kDelete) {
        events.push_back(base::Sprintf("grid MediaRemoved %d", id));
      } else {
        events.push_back(base::Sprintf("grid MediaStateUpdated %d %d", id, c.want));
      }
    }
    // Compares the whole list, so an extra event fails as much as a missing one, and empties the
    // record before the next case.
    EXPECT_EQ(f_.calls().Take(), events) << name;
  }
}

// Trashing overwrites the earlier state, so a restore can only go by the remote id. The ignored
// medium therefore goes from -6 to 2 to -5 and ends up queued, not ignored as before.
TEST_F(MediaActionsTest, ARestoreQueuesAgainWhatTheServiceNeverHad) {
  const int64_t queued = Add(-5), ignored = Add(-6), uploaded = Add(1);
  const std::vector<int64_t> ids{queued, ignored, uploaded};
  ASSERT_TRUE(actions_.TrashItems(ids));
  ASSERT_TRUE(actions_.UnTrashItems(ids));
  EXPECT_EQ(f_.Stored(queued).state, -5);
  EXPECT_EQ(f_.Stored(ignored).state, -5);
  EXPECT_EQ(f_.Stored(uploaded).state, 1);
  EXPECT_EQ(f_.Stored(queued).version, 5);
}

TEST_F(MediaActionsTest, ListsSkipMissingMediaAndWriteRepeatedOnesOnce) {
  const int64_t id = Add(1);
  const std::vector<int64_t> ids{404, id, id};
  // The id 404 was never added. It is logged and skipped, and the call still succeeds for the rest
  // of the list.
  ASSERT_TRUE(actions_.HideItems(ids));
  EXPECT_EQ(f_.Stored(id).hidden, 1);
  EXPECT_EQ(f_.Stored(id).dirty, 1);
  EXPECT_THAT(f_.calls().Take(), ElementsAre(base::Sprintf("grid MediaHideChanged %d true", id),
                                             base::Sprintf("grid MediaHideChanged %d true", id)));
  EXPECT_THAT(f_.log().Text(), HasSubstr("medium not found"));
  EXPECT_EQ(f_.Syncs(), 1);

  // Nothing left to change: no write, no event, no sync.
  ASSERT_TRUE(actions_.HideItems(ids));
  ASSERT_TRUE(actions_.LikeItems({}));
  EXPECT_EQ(f_.Stored(id).version, 5);
  EXPECT_THAT(f_.calls().Take(), IsEmpty());
  EXPECT_EQ(f_.Syncs(), 1);
}

TEST_F(MediaActionsTest, SharedMediaOfOtherAccountsAreNeverChanged) {
  const int64_t foreign =
      f_.Add({.state = 2, .from_share = true, .owner_id = testing::kOtherAccountId});
  const int64_t mine = f_.Add({.state = 2, .from_share = true, .owner_id = testing::kAccountId});
  // Without an owner, a shared medium counts as one the account may change, so the like below
  // reaches it as it reaches `mine`.
  const int64_t ownerless = f_.Add({.state = 2, .from_share = true});
  const std::vector<int64_t> ids{foreign, mine, ownerless};
  ASSERT_TRUE(actions_.LikeItems(ids));
  // Refusing a foreign medium is not an error: these calls succeed and leave the row alone, and
  // the refusal shows only in the log.
  ASSERT_TRUE(actions_.TrashItemsString(std::to_string(foreign)));
  ASSERT_TRUE(actions_.DeleteItem(foreign));
  EXPECT_EQ(f_.Stored(foreign).liked, 0);
  EXPECT_EQ(f_.Stored(mine).liked, 1);
  EXPECT_EQ(f_.Stored(ownerless).liked, 1);
  EXPECT_THAT(f_.log().Text(), HasSubstr("cannot modify foreign medium"));

  // Emptying the trash leaves every medium of a share in it, and still syncs.
  const int64_t own = Add(2);
  const int syncs = f_.Syncs();
  ASSERT_TRUE(actions_.EmptyTrash());
  EXPECT_EQ(f_.Stored(own).state, 3);
  EXPECT_EQ(f_.Stored(own).dirty, 1);
  // `mine` stays at 2 as well: emptying the trash goes by whether a medium came from a share, not
  // by who owns it.
  for (int64_t id : ids) EXPECT_EQ(f_.Stored(id).state, 2);
  ASSERT_TRUE(actions_.EmptyTrash());
  // The second call finds only shared media in the trash and still requests a sync, hence two more
  // in total.
  EXPECT_EQ(f_.Syncs(), syncs + 2);
}

TEST_F(MediaActionsTest, TextFormsSkipEmptyPartsAndStopAtTheFirstBadOne) {
  const int64_t a = Add(1), b = Add(1), c = Add(1);
  // Splits into empty, a, empty, b, empty. Both media are written one by one, yet the whole call
  // requests one sync.
  ASSERT_TRUE(actions_.TrashItemsString(base::Sprintf("|||%d||||||%d|||", a, b)));
  EXPECT_EQ(f_.Stored(a).state, 2);
  EXPECT_EQ(f_.Stored(b).state, 2);
  EXPECT_EQ(f_.Syncs(), 1);
  f_.calls().Take();

  // The part for `a` is restored before "x7" fails to parse, and the call ends there without
  // reaching `c`. The restore of `a` stays and its event has been sent, but the sync count remains
  // at the 1 of the first call.
  auto failed = actions_.UnTrashItemsString(base::Sprintf("%d|||x7|||%d", a, c));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "parsing \"x7\": invalid syntax");
  EXPECT_EQ(f_.Stored(a).state, 1);
  EXPECT_EQ(f_.Stored(c).state, 1);
  EXPECT_EQ(f_.Stored(b).state, 2);
  EXPECT_THAT(f_.calls().Take(), ElementsAre(base::Sprintf("grid MediaStateUpdated %d 1", a)));
  EXPECT_EQ(f_.Syncs(), 1);
}

TEST_F(MediaActionsTest, AFailedWriteTellsNoOneAndRequestsNoSync) {
  const int64_t id = Add(1);
  // The trigger aborts an update that sets the state column, so the delete, the text form and the
  // list form below each fail at their write, after their checks have passed.
  f_.db().Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF state ON media BEGIN "
      "SELECT RAISE(ABORT, "
      "'refused'); END");
  auto deleted = actions_.DeleteItem(id);
  ASSERT_FALSE(deleted);
  EXPECT_THAT(deleted.error().Message(), HasSubstr("refused"));
  EXPECT_FALSE(actions_.TrashItemsString(std::to_string(id)));
  EXPECT_FALSE(actions_.TrashItem(id));
  EXPECT_EQ(f_.Stored(id).state, 1);
  EXPECT_THAT(f_.calls().Take(), IsEmpty());
  EXPECT_EQ(f_.Syncs(), 0);
}

// A pull that writes the medium while an action holds it as read waits for the action's
// write: the action cannot write back the version and flags it read over the pull's.
TEST_F(MediaActionsTest, APullWritingDuringAnEditWaitsAndKeepsTheServicesVersion) {
  const base::Context ctx = base::Context::Background();
  const int64_t id = Add(1);
  const base::Time pulled_at = f_.Stored(id).updated_at.value_or(base::Time()).Add(base::hours(1));
  // Declared outside the callback on purpose. The destructor of a future from std::async waits for
  // its task, so a local one would wait inside the callback for a pull that itself waits for the
  // callback's edit to finish, and neither would end.
  std::future<base::Result<>> pull;
  auto trashed = actions_.ModifyItem(ctx, id, [&](db::Medium &m) {
    pull = std::async(std::launch::async,
                      [&] { return f_.repo().KeepLocalMediaEdit(ctx, id, 6, pulled_at); });
    // The pull must not get through before the edit is written: a bounded wait for what
    // must not happen, which only a broken lock cuts short.
    EXPECT_EQ(pull.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    m.state = db::kUploadStateTrashed;
    return true;
  });
  ASSERT_TRUE(trashed) << trashed.error().Message();
  // ModifyItem has returned and released the writer lock, so the pull can now finish. Its write
  // lands on the edited row: version 6 comes from the pull, while the trashed state and the mark
  // come from the edit.
  ASSERT_TRUE(pull.get());
  const db::Medium stored = f_.Stored(id);
  EXPECT_EQ(stored.version, 6);
  EXPECT_EQ(stored.state, db::kUploadStateTrashed);
  EXPECT_EQ(stored.dirty, 1);
}

TEST_F(MediaActionsTest, IgnoringTakesAQueuedMediumOffTheQueuesScreenOnly) {
  const int64_t queued = Add(-5), uploaded = Add(1);
  ASSERT_TRUE(actions_.IgnoreUploadItem(queued));
  ASSERT_TRUE(actions_.IgnoreUploadItem(uploaded));
  // A medium that does not exist is no error either, and like the uploaded one it sends nothing to
  // the queue's screen.
  ASSERT_TRUE(actions_.IgnoreUploadItem(404));
  EXPECT_THAT(f_.removed_from_queue(), ElementsAre(queued));
  EXPECT_EQ(f_.Stored(uploaded).state, 1);
}

}  // namespace
}  // namespace brendolax::library
