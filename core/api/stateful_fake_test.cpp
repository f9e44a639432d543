// The stateful fake of the service, through the service client: what later tests of the
// sync engine rely on it to do.
#include "core/api/testing/stateful_fake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/api/api_client.h"
#include "core/api/keys.h"
#include "core/api/testing/other_device.h"
#include "core/base/fake_clock.h"
#include "core/base/testing/log_capture.h"
#include "core/crypto/seal.h"

namespace brendolax::api::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const base::Context kCtx = base::Context::Background();

// GoogleTest builds a new fixture for each test, so tests share no records, requests or log lines.
// Records are placed straight into the fake's state through With, then observed through a real
// ApiClient talking to the fake's address.
class StatefulFakeTest : public ::testing::Test {
 protected:
  // Each call makes a new client for the same fake. The records live in the fake, so a test may
  // call this repeatedly and still see its earlier changes.
  ApiClient Client(base::Duration timeout = RestClient::kDefaultTimeout) {
    return ApiClient(fake_.BaseUrl(), "agent", log_.logger(), timeout);
  }
  // Adds a medium updated `seconds` after the server's current time.
  ID AddMedium(int64_t seconds) {
    return fake_.With([&](FakeState& s) {
      const ID id = s.NewId();
      MediaWithKey medium = device_.Medium(Meta(), id);
      // Time and version are set by hand and kept by PutAsIs, which lets a test place media in any
      // order in time. Version 1 is what the push tests below name as the version they last read.
      medium.media.default_fields.updated_at = s.now.Add(base::seconds(seconds));
      medium.media.default_fields.version = 1;
      s.media.PutAsIs(std::move(medium));
      return id;
    });
  }
  static MediaMetaData Meta() {
    MediaMetaData meta;
    meta.name = "a.jpg";
    return meta;
  }
  // Keeps the page's order, so that ElementsAre also checks the sorting.
  std::vector<ID> Ids(const std::vector<MediaWithKey>& media) {
    std::vector<ID> ids;
    for (const MediaWithKey& m : media) ids.push_back(m.media.default_fields.id);
    return ids;
  }

  base::LogCapture log_;
  StatefulFake fake_;
  OtherDevice device_;
};

// Checks the fixed test account against the client's own key chain: the main key gives the index
// key, the index key gives the label key and also opens the sealed default collection key. If a
// derivation changed, records made by the fake's devices would no longer open in the client.
TEST(TestAccountKeys, DerivedKeysAreTheClientsDerivations) {
  const TestAccount& account = TestAccount::Primary();
  EXPECT_EQ(DeriveIndexKey(account.main_key).value(), account.index_key);
  EXPECT_EQ(DeriveLabelKey(account.index_key).value(), account.label_key);
  EXPECT_EQ(crypto::Decrypt(account.SealedDefaultCollectionKey(), account.index_key).value(),
            account.default_collection_key);
}

// Records made by the other device must open with the account's keys, and those of a stranger must
// not; without the second half, a decryption that accepts everything would pass.
TEST(OtherDeviceRecords, OpenWithTheAccountsKeysOnly) {
  const TestAccount& account = TestAccount::Primary();
  const SearchLabel label = OtherDevice().Label(LabelMessage(1, "Wien"));
  auto plain = crypto::Decrypt(*label.cry_label, account.label_key);
  ASSERT_TRUE(plain);
  ::protobuf::SearchLabelSync message;
  ASSERT_TRUE(message.ParseFromString(crypto::ToString(*plain)));
  EXPECT_EQ(message.value(), "Wien");
  EXPECT_TRUE(message.has_visible());

  const SearchLabel foreign = OtherDevice::Stranger().Label(LabelMessage(1, "Wien"));
  // A wrong key has to show up as an error, not as garbled bytes.
  EXPECT_FALSE(crypto::Decrypt(*foreign.cry_label, account.label_key));

  MediaMetaData meta;
  meta.name = "a.jpg";
  const MediaWithKey medium = OtherDevice().Medium(meta);  // NOLINT
  // Two layers: the default collection key opens the medium's own key, and that key opens the
  // metadata.
  const auto key = crypto::Decrypt(*medium.cry_key, account.default_collection_key);
  ASSERT_TRUE(key);
  EXPECT_EQ(OtherDevice().MetaData(medium.media, *key).name, "a.jpg");
}

// The media are added out of order, at 30, 10 and 20 seconds, so the expected order early, middle,
// late can't come from insertion or from ids.
TEST_F(StatefulFakeTest, MediaPagesFollowUpdateTimeAndIdWithCursorsAndCaps) {
  const ID late = AddMedium(30);
  const ID early = AddMedium(10);
  const ID middle = AddMedium(20);
  // The cap beats the larger count asked for: the first request wants 2000 and gets two of the
  // three media, with has_next set.
  fake_.With([](FakeState& s) { s.page_cap = 2; });
  ApiClient client = Client();

  auto first = client.SyncMedia(kCtx, {"", 2000, "updatedAt", "asc"});
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_THAT(Ids(first->result), ElementsAre(early, middle));
  EXPECT_TRUE(first->has_next);
  // Here the count of 1 is below the cap. It takes the last medium, so has_next must be false
  // although the page is full.
  auto second = client.SyncMedia(kCtx, {first->next_cursor, 1, "updatedAt", "asc"});
  ASSERT_TRUE(second);
  EXPECT_THAT(Ids(second->result), ElementsAre(late));
  EXPECT_FALSE(second->has_next);
  auto after = client.SyncMedia(kCtx, {second->next_cursor, 5, "updatedAt", "asc"});
  ASSERT_TRUE(after);
  EXPECT_THAT(after->result, IsEmpty());
  // An empty page hands back the cursor it was given, so a client can keep polling from the same
  // place.
  EXPECT_EQ(after->next_cursor, second->next_cursor);

  // The request carries the client's 2000, not the cap of 2, which shows that the fake does the
  // limiting. The cursors are spliced in as they are, so these lines hold only while the fake's
  // cursors need no escaping.
  EXPECT_THAT(fake_.service().RequestLines(),
              ElementsAre("GET /api/v1/sync/media?cursor=&sortField=updatedAt&sortDirection=asc"
                          "&count=2000",
                          "GET /api/v1/sync/media?cursor=" + first->next_cursor +
                              "&sortField=updatedAt&sortDirection=asc&count=1",
                          "GET /api/v1/sync/media?cursor=" + second->next_cursor +
                              "&sortField=updatedAt&sortDirection=asc&count=5"));
}

TEST_F(StatefulFakeTest, ARecordChangedAfterBeingReadComesAgainAtTheEndWithTheNextVersion) {
  const ID a = AddMedium(0);
  const ID b = AddMedium(0);  // same time, later id
  ApiClient client = Client();
  auto page = client.SyncMedia(kCtx, {"", 10, "updatedAt", "asc"});
  ASSERT_TRUE(page);
  // With equal times the id decides, so `a` comes first.
  ASSERT_THAT(Ids(page->result), ElementsAre(a, b));
  EXPECT_EQ(page->result[0].media.default_fields.version, 1);

  // The clock has not moved: the change still sorts after everything read.
  fake_.With([&](FakeState& s) {
    s.media.Change({a.Value(), 0}, s.now, [](MediaWithKey& m) { m.media.liked = true; });
  });
  // Only `a` may return, now as version 2. Had the change kept the plain time of the clock, `a`
  // would sort before the cursor, which stands after `b`, and the client would miss it.
  auto next = client.SyncMedia(kCtx, {page->next_cursor, 10, "updatedAt", "asc"});
  ASSERT_TRUE(next);
  ASSERT_THAT(Ids(next->result), ElementsAre(a));
  EXPECT_EQ(next->result[0].media.default_fields.version, 2);
  EXPECT_TRUE(next->result[0].media.liked);
}

// Each request breaks one thing and keeps the rest usable: an unreadable cursor, a count of zero,
// a sort field that isn't offered.
TEST_F(StatefulFakeTest, BadPageRequestsAreRefused) {
  AddMedium(0);
  ApiClient client = Client();
  EXPECT_FALSE(client.SyncMedia(kCtx, {"not-a-cursor", 10, "updatedAt", "asc"}));
  EXPECT_FALSE(client.SyncMedia(kCtx, {"", 0, "updatedAt", "asc"}));
  EXPECT_FALSE(client.SyncMedia(kCtx, {"", 10, "id", "asc"}));
}

TEST_F(StatefulFakeTest, PushAppliesCurrentVersionsAndReturnsOlderOnesAsConflicts) {
  const ID current = AddMedium(0);
  const ID changed_elsewhere = AddMedium(1);
  fake_.With([&](FakeState& s) {
    // Plays a change made on another device a minute later, which raises the stored version from 1
    // to 2.
    s.now = s.now.Add(base::seconds(60));
    s.media.Change({changed_elsewhere.Value(), 0}, s.now,
                   [](MediaWithKey& m) { m.media.hidden = true; });
  });
  // One more second keeps the time of the coming push apart from that of the change above.
  fake_.With([](FakeState& s) { s.now = s.now.Add(base::seconds(1)); });
  // All three items name version 1. The first matches the stored version and is applied, the
  // second is behind the stored 2 and comes back as a conflict, and the unknown id 999 is passed
  // over without an error or a conflict.
  const std::vector<PushMediaRequestItem> items = {
      {current, MediaStatus::kTrashed, std::nullopt, true, false, 1},
      {changed_elsewhere, MediaStatus::kUploaded, std::nullopt, true, false, 1},
      {ID(999), MediaStatus::kUploaded, std::nullopt, true, false, 1},
  };
  auto conflicts = Client().PushMediaChanges(kCtx, items);
  ASSERT_TRUE(conflicts) << conflicts.error().Message();
  ASSERT_THAT(*conflicts, SizeIs(1));
  EXPECT_EQ((*conflicts)[0].default_fields.id, changed_elsewhere);
  EXPECT_EQ((*conflicts)[0].default_fields.version, 2);
  // The conflict holds the server's record, with the other device's change in it, not the values
  // pushed.
  EXPECT_TRUE((*conflicts)[0].hidden);

  fake_.With([&](FakeState& s) {
    const MediaWithKey pushed = *s.media.Get({current.Value(), 0});
    EXPECT_EQ(pushed.media.default_fields.status, MediaStatus::kTrashed);
    EXPECT_TRUE(pushed.media.liked);
    EXPECT_EQ(pushed.media.default_fields.version, 2);
    EXPECT_EQ(pushed.media.default_fields.updated_at, s.now);
    // The refused item must leave no trace: its `liked` was pushed as true and is still false.
    EXPECT_FALSE(s.media.Get({changed_elsewhere.Value(), 0})->media.liked);
  });
}

TEST_F(StatefulFakeTest, ADeletedMediumNeverChangesAgain) {
  const ID gone = AddMedium(0);
  fake_.With([&](FakeState& s) {
    s.media.Change({gone.Value(), 0}, s.now,
                   [](MediaWithKey& m) { m.media.default_fields.status = MediaStatus::kDeleted; });
  });
  // Version 9 is ahead of the stored one, so the conflict comes from the deletion and not from an
  // outdated version.
  auto conflicts = Client().PushMediaChanges(
      kCtx, {{gone, MediaStatus::kUploaded, std::nullopt, true, false, 9}});
  ASSERT_TRUE(conflicts) << conflicts.error().Message();
  ASSERT_THAT(*conflicts, SizeIs(1));
  EXPECT_EQ((*conflicts)[0].default_fields.status, MediaStatus::kDeleted);
  // Trashing a deleted medium succeeds as a call but must not bring it back to the trashed state,
  // as the check below confirms.
  ASSERT_TRUE(Client().TrashMedias(kCtx, {{gone}}));
  fake_.With([&](FakeState& s) {
    const MediaWithKey stored = *s.media.Get({gone.Value(), 0});
    EXPECT_EQ(stored.media.default_fields.status, MediaStatus::kDeleted);
    EXPECT_FALSE(stored.media.liked);
  });
}

// A request held on the wire, taking effect after its release or before its hold, and
// stamped by the fake's clock when it takes effect.
TEST_F(StatefulFakeTest, AHeldRequestWaitsForItsReleaseAndTakesEffectAsScripted) {
  for (const bool applied : {false, true}) {
    SCOPED_TRACE(applied ? "applied before the hold" : "applied after the release");
    // A fake and a clock for each round, in place of the fixture's, so the first round's fault and
    // change can't reach the second.
    StatefulFake fake;
    base::FakeClock clock;
    const ID id = fake.With([&](FakeState& s) {
      s.clock = &clock;
      const ID id = s.NewId();
      s.media.Put(device_.Medium(Meta(), id), s.now);
      // Strikes the first push. With `applied` the change is made before the hold, otherwise after
      // the release.
      s.faults.Add("PUT", "/api/v1/media/push", 1, {.applied = applied, .hold = true});
      return id;
    });
    const auto liked = [&] {
      return fake.With([&](FakeState& s) { return s.media.Get({id.Value(), 0})->media.liked; });
    };
    ApiClient client(fake.BaseUrl(), "agent", log_.logger());
    std::atomic<bool> done = false;
    // The push needs a thread of its own because it blocks until the hold is released, and the
    // release comes from this one.
    std::thread push([&] {
      EXPECT_TRUE(client.PushMediaChanges(
          kCtx, {{id, MediaStatus::kUploaded, std::nullopt, true, false, 1}}));
      done = true;
      // Setting `done` and waking the waiters keeps WaitUntilHeld from waiting on if the push ends
      // without having been held.
      fake.WakeHoldWaiters();
    });
    ASSERT_TRUE(fake.WaitUntilHeld([&] { return done.load(); }));
    EXPECT_EQ(liked(), applied);
    // Moving the clock between hold and release tells the two cases apart: a change applied before
    // the hold keeps the old time, one applied after it gets the time five seconds on.
    clock.Advance(base::seconds(5));
    fake.ReleaseHold();
    // Read before the thread is joined, so ReleaseHold may return only once the change is in
    // place.
    EXPECT_TRUE(liked());
    push.join();
    const base::Time stamped = fake.With([&](FakeState& s) {
      return s.media.Get({id.Value(), 0})->media.default_fields.updated_at;
    });
    if (applied) {
      EXPECT_LT(stamped, clock.Now()) << "stamped before the clock moved on";
    } else {
      EXPECT_EQ(stamped, clock.Now());
    }
    // Nothing is held any more: a waiter returns at once when told to stop.
    EXPECT_FALSE(fake.WaitUntilHeld([] { return true; }));
  }
}

TEST_F(StatefulFakeTest, AResetFakeStartsAsANewOne) {
  AddMedium(0);
  fake_.With([](FakeState& s) { s.faults.AddAny(1, {.status = 500}); });
  // Uses the fault and leaves a request on record, so that the empty list after the reset proves
  // something.
  ASSERT_FALSE(Client().SyncCollection(kCtx, {"", 10, "updatedAt", "asc"}));
  fake_.Reset();
  EXPECT_THAT(fake_.service().Requests(), IsEmpty());
  auto collections = Client().SyncCollection(kCtx, {"", 10, "updatedAt", "asc"});
  ASSERT_TRUE(collections) << collections.error().Message();
  ASSERT_THAT(collections->result, SizeIs(1)) << "the default collection";
  fake_.With([](FakeState& s) {
    EXPECT_EQ(s.media.size(), 0u);
    // The storage address must be filled in again by the reset, or later uploads and downloads
    // would have nowhere to go.
    EXPECT_FALSE(s.storage.base_url.empty());
  });
}

TEST_F(StatefulFakeTest, LabelCreationAndUpdatesChangeTheStream) {
  ApiClient client = Client();
  const std::vector<CreateSearchLabelRequestEntry> entries = {
      {OtherDevice().Label(LabelMessage(1, "Wien")).cry_label},
      {OtherDevice().Label(LabelMessage(1, "Graz")).cry_label}};
  auto created = client.CreateSearchLabels(kCtx, entries);
  ASSERT_TRUE(created) << created.error().Message();
  ASSERT_THAT(*created, SizeIs(2));
  // The answer follows the order of the entries, which is how a client matches new ids to its own
  // labels.
  EXPECT_EQ((*created)[0].cry_label, entries[0].cry_label);
  EXPECT_NE((*created)[0].default_fields.id, (*created)[1].default_fields.id);

  const ID graz = (*created)[1].default_fields.id;
  // The `true` is `mark_deleted`. A deleted label isn't dropped from the stream: it stays as an
  // item with status kDeleted and version 2, so that other devices learn of the deletion.
  ASSERT_TRUE(client.UpdateSearchLabels(kCtx, {{graz, entries[1].cry_label, true}}));
  auto page = client.SyncSearchLabels(kCtx, {"", 10});
  ASSERT_TRUE(page);
  ASSERT_THAT(page->result, SizeIs(2));
  EXPECT_EQ(page->result[1].default_fields.id, graz);
  EXPECT_EQ(page->result[1].default_fields.status, SearchLabelStatus::kDeleted);
  EXPECT_EQ(page->result[1].default_fields.version, 2);
  EXPECT_EQ(fake_.service().RequestLines().back(),
            "GET /api/v1/sync/search-label?cursor=&count=10");

  // The shortfall trims the answer, not the effect: one label is returned, yet both are stored,
  // making 2 + 2 = 4.
  fake_.With([](FakeState& s) { s.label_answer_shortfall = 1; });
  auto short_answer = client.CreateSearchLabels(kCtx, entries);
  ASSERT_TRUE(short_answer);
  EXPECT_THAT(*short_answer, SizeIs(1));
  EXPECT_EQ(fake_.With([](FakeState& s) { return s.labels.size(); }), 4u);
}

TEST_F(StatefulFakeTest, RepairedDefaultKeysReplaceTheMediumsKeyAndLeaveTheList) {
  const ID id = AddMedium(0);
  fake_.With([&](FakeState& s) {
    // The key bytes are mere markers and not sealed keys; this test compares them and never opens
    // them.
    s.anonymous_uploads.push_back({id, crypto::Bytes{1}, ID(5), crypto::Bytes{2}});
  });
  ApiClient client = Client();
  auto list = client.GetAnonymousUploads(kCtx);
  ASSERT_TRUE(list);
  ASSERT_THAT(list->result, SizeIs(1));
  ASSERT_TRUE(client.AddDefaultKey(kCtx, {{id, crypto::Bytes{9, 9}}}));
  // The repair shows in three places: the entry leaves the list, the call is recorded, and the
  // medium now holds the new key.
  fake_.With([&](FakeState& s) {
    EXPECT_THAT(s.anonymous_uploads, IsEmpty());
    EXPECT_THAT(s.added_default_keys, SizeIs(1));
    EXPECT_EQ(s.media.Get({id.Value(), 0})->cry_key, (crypto::Bytes{9, 9}));
  });
}

// Each fault of the N-th request, and whether the request took effect.
TEST_F(StatefulFakeTest, ScriptedFaultsStrikeTheirRequestOnly) {
  struct Case {
    const char* name;
    Fault fault;
    bool changed;
  };
  // `changed` says whether the struck push reached the records. The client sees a failure in all
  // four cases, so it can't tell from the error alone whether its change was made.
  const Case cases[] = {
      {"refused with a status", {.status = 503}, false},
      {"connection dropped before taking effect", {.drop_connection = true}, false},
      {"connection dropped after taking effect", {.drop_connection = true, .applied = true}, true},
      {"answer later than the client waits", {.delay = base::seconds(30)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatefulFake fake;
    const ID id = fake.With([&](FakeState& s) {
      const ID id = s.NewId();
      s.media.Put(device_.Medium(Meta(), id), s.now);
      // The fault sits on the second push, so the first and third show that the requests around it
      // are left alone.
      s.faults.Add("PUT", "/api/v1/media/push", 2, c.fault);
      return id;
    });
    // Long enough for every other answer, also under a sanitizer; the fake's end wakes
    // the delayed answer.
    ApiClient client(fake.BaseUrl(), "agent", log_.logger(), base::seconds(1));
    // Version 100 is ahead of whatever the pushes produce, so none of them is turned away as
    // outdated.
    const std::vector<PushMediaRequestItem> push = {
        {id, MediaStatus::kUploaded, std::nullopt, true, false, 100}};
    EXPECT_TRUE(client.PushMediaChanges(kCtx, push));
    EXPECT_FALSE(client.PushMediaChanges(kCtx, push));
    // The first push raises the version from 1 to 2; the struck one makes it 3 if it took effect.
    // This has to be read before the third push, which would raise it again.
    EXPECT_EQ(fake.With([&](FakeState& s) {
      return s.media.Get({id.Value(), 0})->media.default_fields.version;
    }),
              c.changed ? 3 : 2);
    EXPECT_TRUE(client.PushMediaChanges(kCtx, push));
  }
}

}  // namespace
}  // namespace brendolax::api::testing
